# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# The same sources give the same program wherever they are built: no build
# path in any binary, no link time in the PE header, and install folders with
# fixed modes whatever the umask.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
if(MINGW)
    add_link_options(LINKER:--no-insert-timestamp)
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
