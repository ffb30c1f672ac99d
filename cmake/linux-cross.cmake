# Cross-builds Linux programs with Debian's cross compilers, for the target
# named by its GNU triple in KESTRANE_TARGET (aarch64-linux-gnu, say), whose
# first word is the processor. The target's own libraries are in /usr/TRIPLE.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRANE_TARGET)
if(NOT KESTRANE_TARGET)
    message(FATAL_ERROR "set KESTRANE_TARGET to the target's triple, e.g. aarch64-linux-gnu")
endif()
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${KESTRANE_TARGET})

set(CMAKE_C_COMPILER ${KESTRANE_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRANE_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRANE_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
