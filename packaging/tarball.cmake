# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# The plain install, as GNU's folders lay it out under any prefix, and the
# .tar.gz of it for each processor; Arch's PKGBUILD installs it too.
install(TARGETS kestrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/kestrane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KESTRANE_NOTICES)
    install(FILES ${notices} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# off for the tarball, which unpacks anywhere, and so has no path for
# the entry to name
option(KESTRANE_DESKTOP "Install the menu entry, its icon and its AppStream metadata" OFF)
if(KESTRANE_DESKTOP)
    set(program_dir ${CMAKE_INSTALL_BINDIR})
    include(packaging/desktop.cmake)
endif()
set(CPACK_GENERATOR TGZ)
# kestrane-1.0.0-Linux-x86_64.tar.gz: one archive for each processor
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
