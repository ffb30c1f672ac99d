# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# What a Linux desktop finds the game by, for the .deb, the .rpm and an
# install with KESTRANE_DESKTOP (Arch's package): a menu entry that plays it
# in a terminal through a launcher of its own, installed as a helper beside
# the game (`program_dir`, where the game is installed, relative to the
# prefix), the icon where the icon theme specification looks for a scalable
# one, and AppStream's metadata for software centres, whose releases are the
# entries of packaging/debian/changelog.
set(desktop_dir ${CMAKE_CURRENT_LIST_DIR}/desktop)
set(metainfo_id invalid.kestrane.kestrane)  # reversed from the project's own kestrane.invalid
# Every entry of the changelog is a release of the metadata, newest first,
# each with its version and its date in ISO 8601's form.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog entries REGEX "^kestrane \\(|^ -- ")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(releases "")
foreach(line IN LISTS entries)
    if(line MATCHES "^kestrane \\(([^)]+)\\)")
        set(entry_version ${CMAKE_MATCH_1})
    elseif(line MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        set(day ${CMAKE_MATCH_1})
        set(year ${CMAKE_MATCH_3})
        list(FIND months ${CMAKE_MATCH_2} month)
        math(EXPR month "${month} + 1")
        # ISO 8601's two digits
        string(REGEX REPLACE "^([0-9])$" "0\\1" month ${month})
        string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
        string(APPEND releases "\n    <release version=\"${entry_version}\" date=\"${year}-${month}-${day}\"/>")
    else()
        message(FATAL_ERROR "packaging/debian/changelog has an entry with no date: '${line}'")
    endif()
endforeach()
set(launcher_dir ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME})
file(RELATIVE_PATH game /${launcher_dir} /${program_dir}/kestrane)
configure_file(${desktop_dir}/play-in-terminal.in play-in-terminal @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/play-in-terminal DESTINATION ${launcher_dir})

# Exec names the launcher by its full path: quoted where the path holds a
# character that the Desktop Entry Specification reserves, with `"`, `$`,
# `\` and the backquote escaped inside the quotes and `%` doubled, then with
# the string escapes of any value.
set(exec ${CMAKE_INSTALL_PREFIX}/${launcher_dir}/play-in-terminal)
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
    string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\n" "\\n" exec "${exec}")
string(REPLACE "\t" "\\t" exec "${exec}")
configure_file(${desktop_dir}/kestrane.desktop.in kestrane.desktop @ONLY)
configure_file(${desktop_dir}/kestrane.metainfo.xml.in ${metainfo_id}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrane.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${metainfo_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/art/kestrane.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
