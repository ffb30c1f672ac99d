# Run by CPack once it has made a package: records, beside the build, the
# version and processor it was made for and the files it made, so that the
# checks and the release read them instead of guessing from a folder.
set(lines "version ${CPACK_PACKAGE_VERSION}\nprocessor ${CPACK_KESTRANE_PROCESSOR}\n")
# Some generators name the file in their scratch folder; the one that counts
# is its copy in the package folder.
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name ${file} NAME)
    string(APPEND lines "package ${CPACK_PACKAGE_DIRECTORY}/${name}\n")
endforeach()
file(WRITE ${CPACK_KESTRANE_MANIFEST} "${lines}")
