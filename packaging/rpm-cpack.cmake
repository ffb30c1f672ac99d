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
