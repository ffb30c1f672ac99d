# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# What the program embeds from elsewhere, read from its own link: the linker
# traces every file and archive member it takes (--trace, which GNU ld and
# wasm-ld alike print on standard output, and which the link's launcher
# keeps in kestrane.trace; wasm-ld 14 writes no map), and notices.py names
# each one's Debian package, version, licence and copyright. Sets notices
# (THIRD-PARTY-NOTICES.txt, for the packages that carry the program's static
# libraries) and components (components.json, for the release's bill of
# materials); every package build makes both.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the build's scripts run on")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(DPKG_QUERY dpkg-query REQUIRED)
set(link_trace ${PROJECT_BINARY_DIR}/kestrane.trace)
set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(components ${PROJECT_BINARY_DIR}/components.json)
target_link_options(kestrane PRIVATE LINKER:--trace)
set_property(TARGET kestrane PROPERTY RULE_LAUNCH_LINK
    "\"${Python3_EXECUTABLE}\" \"${CMAKE_CURRENT_LIST_DIR}/link_trace.py\" \"${link_trace}\" --")
if(EMSCRIPTEN)
    set(program index.html)  # the page, which carries the WebAssembly
elseif(WIN32)
    set(program kestrane.exe)
    set(newline --crlf)  # as Notepad expects
else()
    set(program kestrane)
endif()
add_custom_command(OUTPUT ${notices} ${components}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/notices.py ${newline} ${link_trace}
            ${CMAKE_CURRENT_LIST_DIR}/embedded_licenses ${program} ${PROJECT_VERSION} ${CPACK_PACKAGE_CONTACT}
            ${notices} ${components}
            ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
    DEPENDS kestrane ${CMAKE_CURRENT_LIST_DIR}/notices.py ${CMAKE_CURRENT_LIST_DIR}/embedded_licenses
    COMMENT "Naming what the link took from elsewhere, in THIRD-PARTY-NOTICES.txt"
    VERBATIM)
add_custom_target(notices ALL DEPENDS ${notices} ${components})
