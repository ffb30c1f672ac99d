# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Run at build time: writes the service worker (SW) from its template
# (TEMPLATE), its cache named for the version (VERSION) and the contents of
# the files it keeps (FILES, in the site, SITE), so that a new release, and
# only a new release, gets a cache of its own.
set(hashes "")
set(names "")
foreach(name IN LISTS FILES)
    file(SHA256 ${SITE}/${name} hash)
    string(APPEND hashes "${name} ${hash}\n")
    if(name STREQUAL "index.html")
        set(name "./")  # as a first visit asks for it, so that the worker finds that copy
    endif()
    list(APPEND names "\"${name}\": \"${hash}\"")
endforeach()
string(SHA256 site_hash "${hashes}")
string(SUBSTRING ${site_hash} 0 16 site_hash)
list(JOIN names ", " cached_files)
set(cached_files "{${cached_files}}")
set(PROJECT_VERSION ${VERSION})
configure_file(${TEMPLATE} ${SW} @ONLY)
