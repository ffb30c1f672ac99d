# SPDX-FileCopyrightText: 2026 Kestrane developers
# SPDX-License-Identifier: MIT
#
# Run by CPack after an RPM that rpm-cpack.cmake had built in a folder of
# mktemp's: the package goes to the folder it was asked for, which the next
# scripts read as where it was made, and the scratch folder goes.
set(moved "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${file}" NAME)
    # a copy, as /tmp may be another filesystem
    file(COPY_FILE "${file}" "${CPACK_KESTRANE_PACKAGE_DIRECTORY}/${name}")
    list(APPEND moved "${CPACK_KESTRANE_PACKAGE_DIRECTORY}/${name}")
endforeach()
file(REMOVE_RECURSE "${CPACK_PACKAGE_DIRECTORY}")
set(CPACK_PACKAGE_FILES "${moved}")
set(CPACK_PACKAGE_DIRECTORY "${CPACK_KESTRANE_PACKAGE_DIRECTORY}")
