# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# The page: the game built for the browser with the page's glue, in a site of
# index.html and what it loads (web/, all that the browser runs), made by the
# build's own steps beside this file (steps_dir). Sets site_dir (the site)
# for the page's tests.
set(web_dir ${PROJECT_SOURCE_DIR}/web)
set(steps_dir ${CMAKE_CURRENT_LIST_DIR})
set(site_dir ${PROJECT_BINARY_DIR}/site)
file(MAKE_DIRECTORY ${site_dir})  # where most of its steps write, but do not make
set(module_dir ${PROJECT_BINARY_DIR}/module)  # what Emscripten links

# Asyncify lets the game wait for a line that the page delivers later. Only
# the read's own path is rewritten for it: the game (with the formatted read
# and its sentry, which the link inlines into it), the read of a long, the
# iterator over the stream buffer and the buffer's calls that underflow,
# which awaits the page. These are named, as the virtual calls between them
# are otherwise left alone; every other function is left as it is, for size.
# The names are patterns over the char instances only; a pattern's brackets
# must pair, and "#" stands for "&". Built for size: every byte crosses the
# visitor's link.
#
# The page can catch no C++ exception, so a throw already ends the game as an
# abort does; without them it is the abort, and neither the game nor the C++
# library carries the code to throw.
target_compile_options(kestrane_game PRIVATE -Oz -flto -fno-exceptions)
target_compile_options(kestrane PRIVATE -Oz -flto -fno-exceptions)
set_target_properties(kestrane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${module_dir})
target_link_options(kestrane PRIVATE
    -Oz
    -flto
    -fno-exceptions
    -sASYNCIFY
    -sASYNCIFY_IGNORE_INDIRECT
    "-sASYNCIFY_ADD=['*main*','std::__2::num_get<char*>::do_get(*long#)*','std::__2::istreambuf_iterator<char*>*','bool*operator*<char*>*istreambuf_iterator<char*>*','std::__2::basic_streambuf<char*>::sgetc*','std::__2::basic_streambuf<char*>::sbumpc*','std::__2::basic_streambuf<char*>::uflow*']"
    -sMALLOC=emmalloc
    # none of the loader's code for eval or for browsers without TextDecoder
    # (not INCOMING_MODULE_JS_API: with it, Debian 13's Emscripten never
    # resumes a read)
    -sDYNAMIC_EXECUTION=0
    -sTEXTDECODER=2
    -sMODULARIZE
    -sEXPORT_NAME=createKestrane
    -sENVIRONMENT=web)
# Binaryen's passes once more, until they find nothing more to take.
find_program(WASM_OPT wasm-opt REQUIRED)
add_custom_command(TARGET kestrane POST_BUILD
    COMMAND ${WASM_OPT} -Oz --converge ${module_dir}/kestrane.wasm -o ${module_dir}/kestrane.wasm
    VERBATIM)
find_program(NODE NAMES node nodejs REQUIRED)

# The page, minified, as all of it comes before the first paint (its tags,
# quotes and board as they are, for the tests and the board's drawing), with
# the board that the game draws before it reads, its policy, and the game's
# WebAssembly.
find_program(MINIFY minify REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/index.min.html
    COMMAND ${MINIFY} --type html --html-keep-document-tags --html-keep-quotes
            -o ${PROJECT_BINARY_DIR}/index.min.html ${web_dir}/index.html
    DEPENDS ${web_dir}/index.html VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/index.board.html
    COMMAND ${NODE} ${steps_dir}/board.js ${module_dir}/kestrane.js ${module_dir}/kestrane.wasm
            ${PROJECT_BINARY_DIR}/index.min.html ${PROJECT_BINARY_DIR}/index.board.html
    DEPENDS kestrane ${steps_dir}/board.js ${PROJECT_BINARY_DIR}/index.min.html
    COMMENT "Drawing the game's board into index.html")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/index.policy.html
    COMMAND ${NODE} ${steps_dir}/policy.js ${PROJECT_BINARY_DIR}/index.board.html ${PROJECT_BINARY_DIR}/index.policy.html
    DEPENDS ${steps_dir}/policy.js ${PROJECT_BINARY_DIR}/index.board.html
    COMMENT "Writing the page's Content-Security-Policy into index.html")
add_custom_command(OUTPUT ${site_dir}/index.html
    COMMAND ${NODE} ${steps_dir}/embed.js ${module_dir}/kestrane.wasm
            ${PROJECT_BINARY_DIR}/index.policy.html ${site_dir}/index.html
    DEPENDS kestrane ${steps_dir}/embed.js ${PROJECT_BINARY_DIR}/index.policy.html
    COMMENT "Writing the game's WebAssembly into index.html")

# The scripts minified by terser (Debian's, whose modules are where Debian's
# Node finds them), as every byte of them is fetched before the game starts.
find_program(TERSER terser REQUIRED)
set(site_files ${site_dir}/index.html)
foreach(pair IN ITEMS "${web_dir}/page.js|page.js" "${module_dir}/kestrane.js|kestrane.js")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${site_dir}/${name}
        COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${NODE} ${TERSER} ${source}
                --compress --mangle --comments false --output ${site_dir}/${name}
        DEPENDS ${source} VERBATIM)
    list(APPEND site_files ${site_dir}/${name})
endforeach()

# Each other file of the site and its name there.
set(copied "${web_dir}/manifest.webmanifest|manifest.webmanifest" "${PROJECT_SOURCE_DIR}/LICENSE|LICENSE.txt")
if(KESTRANE_NOTICES)
    list(APPEND copied "${notices}|THIRD-PARTY-NOTICES.txt")
endif()
foreach(pair IN LISTS copied)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${site_dir}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${site_dir}/${name}
        DEPENDS ${source})
    list(APPEND site_files ${site_dir}/${name})
endforeach()

# What a home screen shows, drawn from the program's icon: as it is, and on
# the page's background, full-bleed for iOS and, for a launcher that crops
# it to any shape, inside the maskable icon's safe circle.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(drawing_svg ${PROJECT_SOURCE_DIR}/art/kestrane.svg)
file(READ ${drawing_svg} drawing)
string(REGEX REPLACE ".*<svg[^>]*>(.*)</svg>.*" "\\1" drawing "${drawing}")
foreach(icon IN ITEMS "icon-192|192|-" "apple-touch-icon|180|256 0" "icon-512-maskable|512|384 64")
    string(REPLACE "|" ";" icon "${icon}")
    list(GET icon 0 name)
    list(GET icon 1 size)
    list(GET icon 2 framing)
    set(svg ${drawing_svg})
    if(NOT framing STREQUAL "-")
        string(REPLACE " " ";" framing "${framing}")
        list(GET framing 0 box)
        list(GET framing 1 offset)
        set(svg ${PROJECT_BINARY_DIR}/icons/${name}.svg)
        file(CONFIGURE OUTPUT ${svg} CONTENT "<svg xmlns=\"http://www.w3.org/2000/svg\" \
viewBox=\"0 0 ${box} ${box}\"><rect width=\"${box}\" height=\"${box}\" fill=\"#1d1f2b\"/>\
<g transform=\"translate(${offset} ${offset})\">${drawing}</g></svg>\n" @ONLY)
    endif()
    add_custom_command(OUTPUT ${site_dir}/${name}.png
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${site_dir}/${name}.png ${svg}
        DEPENDS ${svg})
    list(APPEND site_files ${site_dir}/${name}.png)
endforeach()

# The service worker, named for what it keeps: what a game needs, over HTTP.
set(cached index.html page.js kestrane.js)
set(cached_paths ${cached})
list(TRANSFORM cached_paths PREPEND ${site_dir}/)
add_custom_command(OUTPUT ${site_dir}/sw.js
    COMMAND ${CMAKE_COMMAND} -D SITE=${site_dir} "-D FILES=${cached}" -D VERSION=${PROJECT_VERSION}
            -D TEMPLATE=${web_dir}/sw.js.in -D SW=${site_dir}/sw.js -P ${steps_dir}/worker.cmake
    DEPENDS ${cached_paths} ${web_dir}/sw.js.in ${steps_dir}/worker.cmake VERBATIM)
list(APPEND site_files ${site_dir}/sw.js)

# Beside each file that compresses, its gzip and Brotli copies at their
# smallest, for servers that send a precompressed copy (nginx's gzip_static,
# Caddy's precompressed) rather than compress each answer anew.
find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli REQUIRED)
set(compressed "")
foreach(file IN LISTS site_files)
    if(NOT file MATCHES "[.]png$")
        add_custom_command(OUTPUT ${file}.gz ${file}.br
            COMMAND ${GZIP} -9n --stdout ${file} > ${file}.gz
            COMMAND ${BROTLI} --best --stdout ${file} > ${file}.br
            DEPENDS ${file} VERBATIM)
        list(APPEND compressed ${file}.gz ${file}.br)
    endif()
endforeach()
list(APPEND site_files ${compressed})
add_custom_target(site ALL DEPENDS ${site_files})
add_dependencies(site kestrane)  # the module's files above come from its link
if(KESTRANE_NOTICES)
    # made first by its own target, or Make runs its rule in both at once and
    # a copy may compress it half written
    add_dependencies(site notices)
endif()

install(FILES ${site_files} DESTINATION .)
set(CPACK_STRIP_FILES OFF)  # nothing in it is an object file
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
set(CPACK_KESTRANE_ARCHITECTURE web)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
