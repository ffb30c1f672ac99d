# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Cross-builds Linux programs with Debian's cross compilers, for the target
# named by its GNU triple in KESTRANE_TARGET (aarch64-linux-gnu, say). All else
# follows from the triple: its first word is the processor, the target's own
# libraries are in /usr/TRIPLE, and qemu-user of that processor runs what is
# built, tests included, with those libraries.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRANE_TARGET)
if(NOT KESTRANE_TARGET)
    message(FATAL_ERROR "set KESTRANE_TARGET to the target's triple, e.g. aarch64-linux-gnu")
endif()
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" cpu ${KESTRANE_TARGET})
# The processor as its own machines' uname -m names it, as a native build
# does: Debian's armhf is ARMv7, hard-float. qemu names the x86 of 32 bits
# after its first, the i386.
set(CMAKE_SYSTEM_PROCESSOR ${cpu})
set(qemu ${cpu})
if(KESTRANE_TARGET STREQUAL "arm-linux-gnueabihf")
    set(CMAKE_SYSTEM_PROCESSOR armv7l)
elseif(cpu MATCHES "^i[3-6]86$")
    set(qemu i386)
endif()

set(CMAKE_C_COMPILER ${KESTRANE_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRANE_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRANE_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu}-static -L /usr/${KESTRANE_TARGET})
