# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# The .deb as Debian policy wants a game: built with the distribution's
# hardening flags against the shared runtimes, the program in /usr/games, and
# a compressed page and changelog beside a machine-readable copyright.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
find_program(DPKG_ARCHITECTURE dpkg-architecture REQUIRED)
find_program(GZIP gzip REQUIRED)

# A cross build takes the flags and the runtimes of its target, whose Debian
# architecture follows from its triple. dpkg-buildflags here and
# dpkg-shlibdeps under cpack read it from DEB_HOST_ARCH, which each is given.
if(CMAKE_CROSSCOMPILING)
    set(host_type --force --host-type ${KESTRANE_TARGET})
endif()
execute_process(COMMAND ${DPKG_ARCHITECTURE} ${host_type} --query DEB_HOST_ARCH
    OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/debian-cpack.cmake)

foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=${deb_arch}
                ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}  # the path it maps away
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(${kind} UNIX_COMMAND "${flags}")
endforeach()
foreach(target IN ITEMS kestrane_game kestrane)
    target_compile_options(${target} PRIVATE ${CPPFLAGS} ${CXXFLAGS})
endforeach()
target_link_options(kestrane PRIVATE ${LDFLAGS})

# The changelog's newest entry names the version that is being packaged.
file(STRINGS packaging/debian/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^kestrane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog starts with '${newest}', "
                        "not an entry for ${PROJECT_VERSION}")
endif()

# The licence's own text, as a copyright file's paragraph: indented, with a
# lone dot for each blank line.
file(READ LICENSE license)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" license_body "${license}")
string(REGEX REPLACE "\n+$" "" license_body "${license_body}")
string(REGEX REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body " ${license_body}")
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(packaging/debian/copyright.in ${debian_dir}/copyright @ONLY)

set(compressed "")
foreach(source IN ITEMS doc/kestrane.6 packaging/debian/changelog README.md)
    get_filename_component(name ${source} NAME)
    set(gz ${debian_dir}/${name}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${GZIP} -9n --stdout ${PROJECT_SOURCE_DIR}/${source} > ${gz}
        DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${gz})
endforeach()
add_custom_target(debian_files ALL DEPENDS ${compressed})

install(TARGETS kestrane RUNTIME DESTINATION games)
# As dh_strip does: the compilers' names in .comment are no use to a player.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/kestrane\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${debian_dir}/kestrane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz ${debian_dir}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(program_dir games)
include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_KESTRANE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
