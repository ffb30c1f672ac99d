#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""The program's link launcher: runs the link, and keeps what the linker
prints of the files it takes (--trace) in TRACE, for notices.py.

Usage: link_trace.py TRACE -- LINK_COMMAND...
"""

import subprocess
import sys


def main():
    args = sys.argv[1:]
    if len(args) < 3 or args[1] != "--":
        sys.exit(__doc__)
    with open(args[0], "w") as trace:
        sys.exit(subprocess.run(args[2:], stdout=trace).returncode)


if __name__ == "__main__":
    main()
