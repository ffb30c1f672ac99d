# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Run by CPack once it has staged a package's files, before it packs them:
# in a release, every file and folder takes SOURCE_DATE_EPOCH's time,
# whatever the checkout gave it. rpm clamps only the times newer than that,
# so a file older than the commit (a tree checked out before it) would keep
# its own, and the release would differ from a fresh clone's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec
                            touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
        COMMAND_ERROR_IS_FATAL ANY)
endif()
