#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Writes the release's source tarball, the same bytes from a clone and
from an unpacked source tarball, so that either rebuilds the release.

Usage: source_tarball.py OUTPUT PREFIX COMMIT EPOCH < FILES

FILES are the tree's files, each path followed by a NUL (as git ls-files -z
lists them), read from the current folder. The tarball holds them under
PREFIX/, in order, each folder before what it holds, every entry owned by
root and dated EPOCH, a file executable (0755) or not (0644) and a link as
a link, and .commit, which records COMMIT and EPOCH for a rebuild with no
git. As git archive's does, it opens with a pax header naming the commit,
so git get-tar-commit-id finds it. gzip -9n compresses it.
"""

import io
import os
import subprocess
import sys
import tarfile
from pathlib import PurePosixPath

STAMP = ".commit"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    output, prefix, commit, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    files = sorted({path for path in sys.stdin.buffer.read().decode().split("\0") if path and path != STAMP})
    folders = sorted({str(parent) for path in files for parent in PurePosixPath(path).parents if str(parent) != "."})
    stamp = f"{commit} {epoch}\n".encode()

    def entry(name, kind, mode, size=0, link=""):
        info = tarfile.TarInfo(f"{prefix}/{name}" if name else prefix)
        info.type, info.mode, info.size, info.linkname = kind, mode, size, link
        info.mtime, info.uid, info.gid, info.uname, info.gname = epoch, 0, 0, "root", "root"
        return info

    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT, pax_headers={"comment": commit}) as tar:
        tar.addfile(entry("", tarfile.DIRTYPE, 0o755))
        entries = [(name, None) for name in folders] + [(name, name) for name in files] + [(STAMP, STAMP)]
        for name, path in sorted(entries):
            if path is None:
                tar.addfile(entry(name, tarfile.DIRTYPE, 0o755))
            elif path == STAMP:
                tar.addfile(entry(name, tarfile.REGTYPE, 0o644, len(stamp)), io.BytesIO(stamp))
            elif os.path.islink(path):
                tar.addfile(entry(name, tarfile.SYMTYPE, 0o777, link=os.readlink(path)))
            else:
                mode = 0o755 if os.stat(path).st_mode & 0o111 else 0o644
                with open(path, "rb") as file:
                    data = file.read()
                tar.addfile(entry(name, tarfile.REGTYPE, mode, len(data)), io.BytesIO(data))
    with open(output, "wb") as out:
        subprocess.run(["gzip", "-9n"], input=raw.getvalue(), stdout=out, check=True)


if __name__ == "__main__":
    main()
