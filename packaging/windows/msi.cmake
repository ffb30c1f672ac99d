# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Run by CPack's External generator once it has staged the zip's files:
# builds kestrane-VERSION-win64.msi from them with wixl. Each version gets a
# ProductCode of its own, derived from it, and the package code follows the
# bytes packed; wixl would draw both at random and stamp its clock on the
# summary and the cabinet, so in a release these come from SOURCE_DATE_EPOCH.
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)
set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
# wixl takes its sources only by paths relative to the .wxs
set(work ${CPACK_TOPLEVEL_DIRECTORY}/wixl)
file(COPY ${CPACK_KESTRANE_WXS} ${CPACK_KESTRANE_ICON} DESTINATION ${work})
file(RELATIVE_PATH stage_from_work ${work} ${stage})
get_filename_component(wxs ${CPACK_KESTRANE_WXS} NAME)
get_filename_component(icon ${CPACK_KESTRANE_ICON} NAME)

string(UUID product_code NAMESPACE ${CPACK_KESTRANE_UPGRADE_CODE}
       NAME "product ${CPACK_PACKAGE_VERSION}" TYPE SHA1 UPPER)
set(contents "${CPACK_PACKAGE_VERSION}")
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT staged)
foreach(file IN LISTS staged)
    file(SHA256 ${stage}/${file} digest)
    string(APPEND contents " ${file} ${digest}")
endforeach()
file(SHA256 ${CPACK_KESTRANE_WXS} digest)
string(UUID package_code NAMESPACE ${CPACK_KESTRANE_UPGRADE_CODE}
       NAME "package ${contents} ${digest}" TYPE SHA1 UPPER)

set(clock "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    find_program(FAKETIME faketime REQUIRED)
    find_program(TOUCH touch REQUIRED)
    foreach(file IN LISTS staged)
        execute_process(COMMAND ${TOUCH} -d @$ENV{SOURCE_DATE_EPOCH} ${stage}/${file}
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    # a clock that stands still at SOURCE_DATE_EPOCH, and leaves the files'
    # times, which the cabinet keeps, as they are
    string(TIMESTAMP when "%Y-%m-%d %H:%M:%S" UTC)
    set(clock ${CMAKE_COMMAND} -E env TZ=UTC NO_FAKE_STAT=1 ${FAKETIME} -f ${when})
endif()
execute_process(
    COMMAND ${clock} ${WIXL} --arch x64 --output ${msi}
        -D Version=${CPACK_PACKAGE_VERSION} -D Manufacturer=${CPACK_PACKAGE_VENDOR}
        -D UpgradeCode=${CPACK_KESTRANE_UPGRADE_CODE} -D ProductCode=${product_code}
        -D PackageCode=${package_code} -D Stage=${stage_from_work} -D Icon=${icon}
        ${work}/${wxs}
    COMMAND_ERROR_IS_FATAL ANY)
# wixl leaves Package/@Id aside and draws the package code; set it here
execute_process(
    COMMAND ${MSIBUILD} ${msi} -s "Kestrane ${CPACK_PACKAGE_VERSION}" ${CPACK_PACKAGE_VENDOR}
            "x64;1033" "{${package_code}}"
    COMMAND_ERROR_IS_FATAL ANY)
# and, where the release asks for it, signed as its kestrane.exe is
execute_process(COMMAND bash ${CPACK_KESTRANE_AUTHENTICODE} ${msi} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
