# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# kestrane.exe as Windows users expect a program: an icon, a version resource
# and a manifest for Explorer, a zip that plays on a double-click, and an
# installer with a Start-menu entry that Installed apps removes.
enable_language(RC)
set(windows_dir ${CMAKE_CURRENT_LIST_DIR}/windows)
file(STRINGS LICENSE copyright REGEX "^Copyright " LIMIT_COUNT 1)
configure_file(${windows_dir}/kestrane.rc.in kestrane.rc @ONLY)
configure_file(${windows_dir}/kestrane.exe.manifest.in kestrane.exe.manifest @ONLY)
target_sources(kestrane PRIVATE ${PROJECT_BINARY_DIR}/kestrane.rc)
set_property(SOURCE ${PROJECT_BINARY_DIR}/kestrane.rc APPEND PROPERTY OBJECT_DEPENDS
    ${PROJECT_SOURCE_DIR}/art/kestrane.ico ${PROJECT_BINARY_DIR}/kestrane.exe.manifest)

# Texts with the line ends that Notepad and cmd.exe expect.
set(launcher "${PROJECT_BINARY_DIR}/Play Kestrane.cmd")
configure_file("${windows_dir}/Play Kestrane.cmd" ${launcher} @ONLY NEWLINE_STYLE CRLF)
configure_file(${windows_dir}/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS kestrane RUNTIME DESTINATION .)
# binutils' strip stamps the time into the PE header unless SOURCE_DATE_EPOCH
# says otherwise, so kestrane.exe is stripped here, with the link's 0,
# instead of by CPack.
set(CPACK_STRIP_FILES OFF)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0 \"${CMAKE_STRIP}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/kestrane.exe\" COMMAND_ERROR_IS_FATAL ANY)")
# Then signed, where the release's settings ask for it, before it goes into
# the zip and the MSI.
install(CODE "execute_process(COMMAND bash \"${windows_dir}/authenticode.sh\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/kestrane.exe\" COMMAND_ERROR_IS_FATAL ANY)")
install(PROGRAMS ${launcher} DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
if(KESTRANE_NOTICES)
    install(FILES ${notices} DESTINATION .)
endif()
set(CPACK_GENERATOR ZIP External)
set(CPACK_KESTRANE_ARCHITECTURE win64)  # CPack's word for it, which names both
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # Explorer's "Extract All" makes the folder
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${windows_dir}/msi.cmake)
set(CPACK_KESTRANE_WXS ${windows_dir}/kestrane.wxs)
set(CPACK_KESTRANE_ICON ${PROJECT_SOURCE_DIR}/art/kestrane.ico)
set(CPACK_KESTRANE_AUTHENTICODE ${windows_dir}/authenticode.sh)
set(CPACK_KESTRANE_UPGRADE_CODE 06438CB8-C6AF-43F7-AD8D-C93CF3DA3B40)  # the same for ever
