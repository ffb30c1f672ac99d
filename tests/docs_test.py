#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""The maintainer's guide, CONTRIBUTING.md, names only files that are there:
each path in backquotes that starts at a folder of the tree (`tests/...`)
is a file or folder of it. Runs under unittest; CTest runs the file as one
test."""

import re
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# what the guide names but the tree does not hold: the build's output, and
# the words that stand for a name (NAME, ARCH, ...)
MADE = re.compile(r"^build/|[A-Z]{3,}")


def named_paths(text):
    """Each path of the tree in backquotes, by the tree's own top folders."""
    tops = {path.name for path in ROOT.iterdir() if path.is_dir()} - {"build", ".git"}
    for quoted in re.findall(r"`([^`\s]+)`", text):
        if "/" in quoted and quoted.split("/")[0] in tops and not MADE.search(quoted):
            yield quoted


class Guide(unittest.TestCase):
    def test_contributing_names_only_paths_that_exist(self):
        text = (ROOT / "CONTRIBUTING.md").read_text()
        paths = set(named_paths(text))
        self.assertGreater(len(paths), 20, "the guide names hardly any path: is the pattern right?")
        self.assertEqual(sorted(path for path in paths if not (ROOT / path).exists()), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
