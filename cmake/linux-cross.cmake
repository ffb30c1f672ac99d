# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Cross-builds Linux programs with Debian's cross compilers, for the target
# named by its GNU triple in KESTRANE_TARGET (aarch64-linux-gnu, say). All else
# follows from the triple: its first word is the processor, the target's own
# libraries are in /usr/TRIPLE, and qemu-user of that processor runs what is
# built, tests included, with those libraries. Where uname -m or qemu names
# the processor otherwise, KESTRANE_UNAME and KESTRANE_QEMU say so (from the
# target's row of tools/artifacts).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRANE_TARGET KESTRANE_UNAME KESTRANE_QEMU)
if(NOT KESTRANE_TARGET)
    message(FATAL_ERROR "set KESTRANE_TARGET to the target's triple, e.g. aarch64-linux-gnu")
endif()
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" cpu ${KESTRANE_TARGET})
# the processor as its own machines' uname -m names it, as a native build does
if(KESTRANE_UNAME)
    set(CMAKE_SYSTEM_PROCESSOR ${KESTRANE_UNAME})
else()
    set(CMAKE_SYSTEM_PROCESSOR ${cpu})
endif()
if(KESTRANE_QEMU)
    set(qemu ${KESTRANE_QEMU})
else()
    set(qemu ${cpu})
endif()

set(CMAKE_C_COMPILER ${KESTRANE_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRANE_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRANE_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user runs each program with the toolchain's own loader and libraries.
# It looks for the loader under a root of the target's files, whose library
# folders are those of the toolchain: each of them that holds files, and
# else its lib, since Debian's cross glibc keeps ppc64el's /lib64/ld64.so.2
# in lib and leaves lib64 empty, where mips64el's keeps /lib64/ld.so.1 in
# lib64. LD_LIBRARY_PATH puts the toolchain's libraries ahead of those the
# host's ld.so.cache lists for the processor, since Debian 12's
# libc6:ppc64el 2.36-9+deb12u15 aborts every program under its qemu 7.2 with
# "stack smashing detected".
set(qemu_root ${CMAKE_BINARY_DIR}/qemu-root)
file(MAKE_DIRECTORY ${qemu_root})
set(library_path /usr/${KESTRANE_TARGET}/lib)
foreach(dir lib lib32 lib64 libx32)
    file(GLOB held /usr/${KESTRANE_TARGET}/${dir}/*)
    if(held)
        set(found /usr/${KESTRANE_TARGET}/${dir})
        if(NOT dir STREQUAL "lib")
            string(APPEND library_path :${found})
        endif()
    else()
        set(found /usr/${KESTRANE_TARGET}/lib)
    endif()
    file(CREATE_LINK ${found} ${qemu_root}/${dir} SYMBOLIC)
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu}-static -L ${qemu_root} -E LD_LIBRARY_PATH=${library_path})
