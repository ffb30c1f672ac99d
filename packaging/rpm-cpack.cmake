# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Read by cpack before it packages: the RPM's licence is the SPDX expression
# of all it holds, the project's MIT and that of each component that the
# link took (components.json, made at build time after configure).
file(READ ${CPACK_KESTRANE_COMPONENTS} components)
string(JSON count LENGTH "${components}")
set(license MIT)
if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON expression GET "${components}" ${index} license)
        # WITH binds before AND, and rpmlint reads no brackets around it
        if(expression MATCHES " OR ")
            set(expression "(${expression})")
        endif()
        string(APPEND license " AND ${expression}")
    endforeach()
endif()
set(CPACK_RPM_PACKAGE_LICENSE "${license}")

# rpmbuild cannot work in a path with blanks, which CPack refuses outright.
# Such a package folder is reached instead through a link without blanks,
# in a folder of mktemp's, so that CPack works there and its package lands
# in the folder all the same; package_list.cmake records it by the folder's own
# name. Each run removes the last one's link, which the build tree records.
if(CPACK_PACKAGE_DIRECTORY MATCHES " ")
    get_filename_component(build "${CPACK_KESTRANE_MANIFEST}" DIRECTORY)
    set(record "${build}/rpm-link.txt")
    if(EXISTS "${record}")
        file(READ "${record}" last)
        if(last MATCHES "^(/[^ ]*/kestrane-rpm\\.[A-Za-z0-9]+)/packages$" AND IS_SYMLINK "${last}")
            file(REMOVE_RECURSE "${CMAKE_MATCH_1}")
        endif()
    endif()
    set(temporary_folder /tmp)
    if(DEFINED ENV{TMPDIR} AND "$ENV{TMPDIR}" MATCHES "^/[^ ]*$")
        set(temporary_folder "$ENV{TMPDIR}")
    endif()
    execute_process(COMMAND mktemp -d -p ${temporary_folder} kestrane-rpm.XXXXXX
        OUTPUT_VARIABLE link OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND link /packages)
    file(MAKE_DIRECTORY "${CPACK_PACKAGE_DIRECTORY}")
    file(CREATE_LINK "${CPACK_PACKAGE_DIRECTORY}" "${link}" SYMBOLIC)
    file(WRITE "${record}" "${link}")
    set(CPACK_KESTRANE_PACKAGE_DIRECTORY "${CPACK_PACKAGE_DIRECTORY}")
    set(CPACK_PACKAGE_DIRECTORY "${link}")
endif()
