# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# The .rpm as Fedora and openSUSE keep a small program: the static program in
# /usr/bin, so that it needs nothing of the system, its compressed page, and
# the licence where rpm's %license puts it.
find_program(GZIP gzip REQUIRED)
if(NOT KESTRANE_NOTICES)
    message(FATAL_ERROR "the RPM carries the notices of what its static program embeds, "
                        "and its licence follows from them: configure with -DKESTRANE_NOTICES=ON")
endif()

set(page ${PROJECT_BINARY_DIR}/kestrane.6.gz)
add_custom_command(OUTPUT ${page}
    COMMAND ${GZIP} -9n --stdout ${PROJECT_SOURCE_DIR}/doc/kestrane.6 > ${page}
    DEPENDS doc/kestrane.6 VERBATIM)
add_custom_target(rpm_files ALL DEPENDS ${page})

set(licenses ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME})
install(TARGETS kestrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE ${notices} DESTINATION ${licenses})
set(program_dir ${CMAKE_INSTALL_BINDIR})
include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)

set(CPACK_GENERATOR RPM)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)  # kestrane-1.0.0-1.x86_64.rpm
# RPM's name for the processor, which is uname's but where the target's row
# of tools/artifacts says otherwise (KESTRANE_RPM_ARCH: the hard-float ARMv7
# that Fedora called armv7hl, Debian's armhf).
set(KESTRANE_RPM_ARCH "" CACHE STRING "RPM's name for the processor, where it is not uname's")
if(KESTRANE_RPM_ARCH)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${KESTRANE_RPM_ARCH})
else()
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_KESTRANE_ARCHITECTURE ${CPACK_RPM_PACKAGE_ARCHITECTURE})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/rpm-cpack.cmake)  # the licence
set(CPACK_KESTRANE_COMPONENTS ${components})
set(CPACK_RPM_PACKAGE_GROUP "Amusements/Games")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Debian's synopsis starts in lower case; an RPM's summary is capitalised.
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 first)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
set(CPACK_PACKAGE_RELOCATABLE OFF)  # the files belong where they are
# A static program needs nothing, and nothing is found to need.
set(CPACK_RPM_PACKAGE_AUTOREQPROV OFF)
set(CPACK_RPM_USER_FILELIST "%license /usr/${licenses}/LICENSE"
    "%license /usr/${licenses}/THIRD-PARTY-NOTICES.txt")
# The system's folders belong to its filesystem package, not to this one.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/libexec /usr/share/man /usr/share/man/man6 /usr/share/licenses /usr/share/applications /usr/share/metainfo
    /usr/share/icons /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
    /usr/share/icons/hicolor/scalable/apps)
# CPack has stripped the program with the target's own strip. rpmbuild's
# post-install steps would strip it again with the host's, add build-id links
# and a debuginfo package. The release's SOURCE_DATE_EPOCH gives the build
# time and clamps the files' times; the build host is named the same anywhere.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define __os_install_post %{nil}
%define debug_package %{nil}
%define _build_id_links none
%define _buildhost reproducible
%define packager ${CPACK_PACKAGE_CONTACT}
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")
