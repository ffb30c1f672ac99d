# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Read by cpack before it packages: dpkg-shlibdeps, which it runs, finds the
# runtimes of the architecture in DEB_HOST_ARCH, so that is the package's.
set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
