# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Installs the build into a scratch prefix and checks where the files land.
# cmake -D BUILD_DIR=... -D PREFIX=... -P install_layout.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(path IN ITEMS bin/kestrane share/man/man6/kestrane.6 share/doc/kestrane/README.md
                   share/doc/kestrane/LICENSE)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "cmake --install put no ${path} under the prefix")
    endif()
endforeach()
