# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# What `cmake --install` puts where, and the package CPack makes of it: one
# kind a build, chosen by the platform or by an option (each preset of
# CMakePresets.json sets one), each in a file of its own.
include(GNUInstallDirs)
set(CPACK_PACKAGE_VENDOR "Kestrane developers")
set(CPACK_PACKAGE_CONTACT "Kestrane developers <dev@kestrane.invalid>")
# The long description of every package, after the project's as its synopsis.
set(CPACK_PACKAGE_DESCRIPTION "Each run the game thinks of one of four elements, Earth, Fire, Water or
Wind, lists them, explains the rules and asks for a single guess typed
at the console. Guess right and the world is spared; guess wrong and it
is not. There is one guess and no second chance.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/file_times.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/repack.cmake
    ${PROJECT_SOURCE_DIR}/packaging/package_list.cmake)
set(CPACK_KESTRANE_MANIFEST ${PROJECT_BINARY_DIR}/packages.txt)
# The architecture each package is for, in the words that name its file: a
# .deb's Debian architecture, win64, web, or else the processor.
set(CPACK_KESTRANE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_KESTRANE_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
option(KESTRANE_DEBIAN "Build, install and package as a Debian package" OFF)
option(KESTRANE_RPM "Install and package as an RPM package" OFF)
option(KESTRANE_NOTICES "Name what the program embeds from elsewhere (needs dpkg)" OFF)
if(KESTRANE_NOTICES)
    include(packaging/notices.cmake)
endif()
if(WIN32)
    include(packaging/windows.cmake)
elseif(EMSCRIPTEN)
    include(packaging/web/site.cmake)
elseif(KESTRANE_DEBIAN)
    include(packaging/debian.cmake)
elseif(KESTRANE_RPM)
    include(packaging/rpm.cmake)
else()
    include(packaging/tarball.cmake)
endif()
include(CPack)
