#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""The menu entry's launcher, installed with the entry under a prefix that
a shell would split or expand: the entry starts it, it plays on a terminal,
keeps the verdict until a key and exits with the game's status.

Usage: launcher_test.py --list
       launcher_test.py CXX_COMPILER [CASE...]"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import cases
from desktop_entry import LAUNCHER, assert_entry_plays, play_on_a_terminal

ROOT = Path(__file__).resolve().parent.parent
COMPILER = None


class InstalledUnderAnOddPrefix(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.prefix = Path(cls.scratch.name, "My $HOME's `games` at 100%")
        build = Path(cls.scratch.name, "build")
        for step in (
            ["cmake", "-S", ROOT, "-B", build, f"-DCMAKE_CXX_COMPILER={COMPILER}", "-DBUILD_TESTING=OFF",
             "-DKESTRANE_DESKTOP=ON", f"-DCMAKE_INSTALL_PREFIX={cls.prefix}"],
            ["cmake", "--build", build],
            ["cmake", "--install", build],
        ):  # fmt: skip
            subprocess.run(step, check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_menu_entry_plays_under_a_prefix_that_a_shell_would_split_or_expand(self):
        assert_entry_plays(self, "/", str(self.prefix), self.prefix / "bin/kestrane")

    def test_launcher_exits_with_the_game_s_status(self):
        # the game exits 1 only when its output cannot be written, which a
        # terminal never refuses: a stand-in plays it and exits 3 instead
        with tempfile.TemporaryDirectory() as copy:
            launcher = Path(copy, LAUNCHER)
            launcher.parent.mkdir(parents=True)
            shutil.copy(self.prefix / LAUNCHER, launcher)
            Path(copy, "bin").mkdir()
            stand_in = Path(copy, "bin/kestrane")
            stand_in.write_text('#!/bin/sh\n"$GAME"\nexit 3\n')
            stand_in.chmod(0o755)
            play_on_a_terminal(self, [str(launcher)], status=3, env={"GAME": str(self.prefix / "bin/kestrane")})


if __name__ == "__main__":
    CASES = cases.named(InstalledUnderAnOddPrefix)
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
    elif len(sys.argv) < 2:
        sys.exit(__doc__)
    else:
        COMPILER = sys.argv[1]
        cases.run_named(CASES, sys.argv[2:])
