# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# The warnings that the project's own code is built with, as a target that
# it links; CMAKE_COMPILE_WARNING_AS_ERROR (./check --strict) makes them
# errors.
add_library(kestrane_warnings INTERFACE)
target_compile_options(kestrane_warnings INTERFACE
    -Wall
    -Wextra
    -Wpedantic
    -Wconversion
    -Wsign-conversion
    -Wshadow)
