# SPDX-FileCopyrightText: 2026 Kestrane developers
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

# rpmbuild cannot work in a path with blanks, which CPack refuses outright;
# such a package folder is swapped for a fresh one of mktemp's, without
# blanks, and rpm-moved.cmake brings the package back from it.
if(CPACK_PACKAGE_DIRECTORY MATCHES " ")
    set(temporary_folder "")
    if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" MATCHES " ")
        set(temporary_folder "$ENV{TMPDIR}")
    endif()
    if(NOT temporary_folder)
        set(temporary_folder /tmp)
    endif()
    execute_process(COMMAND mktemp -d -p ${temporary_folder} kestrane-rpm.XXXXXX
        OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(CPACK_KESTRANE_PACKAGE_DIRECTORY "${CPACK_PACKAGE_DIRECTORY}")
    set(CPACK_PACKAGE_DIRECTORY "${scratch}")
    list(PREPEND CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/rpm-moved.cmake")
endif()
