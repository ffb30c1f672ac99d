# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Run by CPack once it has made a package, before the record of it: CPack
# adds an archive's members in the order the filesystem lists them, which
# differs from one filesystem to the next, so each .tar.gz and .zip is
# packed again with its members in sorted order, owned by root, and with the
# times CPack gave them (SOURCE_DATE_EPOCH's, in a release).
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
set(clamp "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})  # for the folders that unpacking touched
    set(clamp --mtime=@$ENV{SOURCE_DATE_EPOCH} --clamp-mtime)
endif()
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    if(NOT archive MATCHES "\\.(tar\\.gz|zip)$")
        continue()
    endif()
    set(tree "${archive}.members")
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${tree}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${archive}"
        WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    if(archive MATCHES "\\.tar\\.gz$")
        file(GLOB members LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
        list(SORT members)
        # GNU tar sorts what it finds below each member; gzip -n keeps out
        # the name and time of the file it compressed
        execute_process(
            COMMAND ${TAR} --sort=name --owner=0 --group=0 --numeric-owner --format=gnu
                    ${clamp} -cf - -- ${members}
            COMMAND ${GZIP} -9n
            WORKING_DIRECTORY "${tree}" OUTPUT_FILE "${archive}" COMMAND_ERROR_IS_FATAL ANY)
    else()
        # every file by its name: a zip needs no entries for its folders
        file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
        list(SORT members)
        execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${archive}" --format=zip -- ${members}
            WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
