#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""The project's version is written once, in project() of CMakeLists.txt:
every other file that states it, by a file name of a release, the PKGBUILD's
pkgver, the manual page's header or the changelog's newest entry, states the
same, and the manual page is dated as that entry. Runs under
unittest; CTest runs the file as one test."""

import datetime
import os
import re
import shlex
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
VERSION = re.search(r"^project\(kestrane\s+VERSION (\S+)$", (ROOT / "CMakeLists.txt").read_text(), re.M).group(1)
# what states a version of the game: its files' names (kestrane-1.0.0.tar.gz,
# kestrane_1.0.0_amd64.deb), an entry of the changelog, Arch's pkgver
STATED = re.compile(r"\bkestrane[-_ ]\(?(\d+\.\d+\.\d+)\b|^pkgver=(\S+)$", re.M)


def tree_files():
    """Every file of the tree, a git clone or an unpacked source tarball."""
    for folder, folders, files in os.walk(ROOT):
        folders[:] = [name for name in folders if name not in (".git", "build", "node_modules")]
        for name in files:
            if not name.endswith("package-lock.json"):
                yield Path(folder, name)


class Version(unittest.TestCase):
    def test_every_file_states_the_version_of_the_build(self):
        wrong = []
        for path in tree_files():
            try:
                text = path.read_text()
            except UnicodeDecodeError:
                continue
            if path == ROOT / "packaging/debian/changelog":
                text = text.partition("\n")[0]  # the entries before are history
            for found in STATED.finditer(text):
                stated = found.group(1) or found.group(2)
                if stated != VERSION:
                    line = text.count("\n", 0, found.start()) + 1
                    wrong.append(f"{path.relative_to(ROOT)}:{line}: {found.group(0)}")
        self.assertEqual(wrong, [], f"not version {VERSION}")

    def test_manual_page_names_the_version_and_the_newest_entry_s_date(self):
        header = next(line for line in (ROOT / "doc/kestrane.6").read_text().splitlines() if line.startswith(".TH "))
        signed = next(
            line for line in (ROOT / "packaging/debian/changelog").read_text().splitlines() if line.startswith(" -- ")
        )
        day = datetime.datetime.strptime(re.search(r", (\d+ \w+ \d{4}) ", signed).group(1), "%d %b %Y").date()
        self.assertEqual(shlex.split(header)[1:5], ["KESTRANE", "6", day.isoformat(), f"kestrane {VERSION}"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
