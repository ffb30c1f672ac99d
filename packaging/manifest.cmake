# Run by CPack once it has made a package: records, beside the build, the
# version, what runs its program on this machine (nothing for a native one),
# and each file it made with the architecture it is for, so that the checks
# and the release read them instead of guessing from a folder or a name.
list(JOIN CPACK_KESTRANE_EMULATOR " " emulator)
set(lines "version ${CPACK_PACKAGE_VERSION}\nemulator ${emulator}\n")
# Some generators name the file in their scratch folder; the one that counts
# is its copy in the package folder.
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name ${file} NAME)
    string(APPEND lines "package ${CPACK_KESTRANE_ARCHITECTURE} ${CPACK_PACKAGE_DIRECTORY}/${name}\n")
endforeach()
file(WRITE ${CPACK_KESTRANE_MANIFEST} "${lines}")
