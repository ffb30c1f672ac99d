# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Run by CPack once it has made a package: records, beside the build, the
# version, what runs its program on this machine (nothing for a native one),
# and each file it made with the architecture it is for, so that the checks
# and the release read them instead of guessing from a folder or a name.
# A preset with two generators (the zip and the msi) runs it once for each,
# so the files that earlier runs recorded, and that are still there, stay.
list(JOIN CPACK_KESTRANE_EMULATOR " " emulator)
set(lines "version ${CPACK_PACKAGE_VERSION}\nemulator ${emulator}\n")
# Some generators name the file in their scratch folder; the one that counts
# is its copy in the package folder. The External generator's own JSON
# describes the project to the script that packs it, and is no package.
# An RPM in a folder with blanks is made through a link (rpm-cpack.cmake).
set(folder "${CPACK_PACKAGE_DIRECTORY}")
if(CPACK_KESTRANE_PACKAGE_DIRECTORY)
    set(folder "${CPACK_KESTRANE_PACKAGE_DIRECTORY}")
endif()
set(made "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${file}" NAME)
    if(NOT (CPACK_GENERATOR STREQUAL "External" AND name MATCHES "\\.json$"))
        list(APPEND made "${folder}/${name}")
    endif()
endforeach()
if(EXISTS "${CPACK_KESTRANE_MANIFEST}")
    file(STRINGS "${CPACK_KESTRANE_MANIFEST}" recorded REGEX "^package " ENCODING UTF-8)
    foreach(line IN LISTS recorded)
        string(REGEX REPLACE "^package [^ ]+ " "" file "${line}")
        if(EXISTS "${file}" AND NOT file IN_LIST made)
            string(APPEND lines "${line}\n")
        endif()
    endforeach()
endif()
foreach(file IN LISTS made)
    string(APPEND lines "package ${CPACK_KESTRANE_ARCHITECTURE} ${file}\n")
endforeach()
file(WRITE "${CPACK_KESTRANE_MANIFEST}" "${lines}")
