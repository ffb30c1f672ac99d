#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""The commands' own interface: the test command's list of legs and its
refusals, how the commands find their own tree, and where CI's harness,
which runs as root, keeps its scratch files. Runs every case here under
unittest; CTest runs the file as one test."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def check(*args):
    return subprocess.run([ROOT / "check", *args], capture_output=True, text=True, timeout=60)


class TestCommand(unittest.TestCase):
    def test_lists_each_leg_once_and_each_is_a_job_with_needs(self):
        listed = check("--list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        legs = listed.stdout.splitlines()
        self.assertIn("native", legs)
        self.assertEqual(len(legs), len(set(legs)), legs)
        self.assertTrue(all(leg.isidentifier() for leg in legs), legs)
        table = (ROOT / "tools" / "needs").read_text().splitlines()
        jobs = {line.split()[0] for line in table if line.strip() and not line.startswith("#")}
        self.assertLessEqual(set(legs), jobs, "legs without a job in tools/needs")

    def test_refuses_an_unknown_leg_and_names_the_legs(self):
        refused = check("--no-install", "native", "nosuch")
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual(refused.stdout, "")
        self.assertIn("no leg 'nosuch'", refused.stderr)
        for leg in check("--list").stdout.split():
            self.assertIn(leg, refused.stderr)

    def test_play_refuses_an_argument_it_does_not_know_before_building(self):
        with tempfile.TemporaryDirectory() as copy:
            for name in ("play", "tools"):
                (shutil.copytree if (ROOT / name).is_dir() else shutil.copy)(ROOT / name, Path(copy) / name)
            refused = subprocess.run(
                [Path(copy) / "play", "--no-install", "3"], capture_output=True, text=True, timeout=60
            )
            self.assertEqual((refused.returncode, refused.stdout), (2, ""))
            self.assertIn("play: no option '3'", refused.stderr)
            self.assertFalse((Path(copy) / "build").exists(), "it built before it refused")

    def test_commands_find_their_own_tree_when_its_path_ends_in_a_newline(self):
        # beside the clone, a tree of the name less its newline, whose
        # provide.sh would run in its place if the newline were lost
        with tempfile.TemporaryDirectory() as folder:
            clone, decoy = Path(folder, "kestrane\n"), Path(folder, "kestrane")
            clone.mkdir()
            for name in ("play", "check", "tools"):
                (shutil.copytree if (ROOT / name).is_dir() else shutil.copy)(ROOT / name, clone / name)
            (decoy / "tools").mkdir(parents=True)
            (decoy / "tools/provide.sh").write_text(f"touch '{folder}/decoy-ran'\n")
            for command, wanted in (
                (["check", "--list"], "native\n"),
                (["tools/target", "--list"], "host host "),
                (["play", "--no-install", "3"], ""),
            ):
                done = subprocess.run([clone / command[0], *command[1:]], capture_output=True, text=True, timeout=60)
                self.assertIn(wanted, done.stdout, f"{command}: {done.stderr}")
                self.assertFalse(Path(folder, "decoy-ran").exists(), f"{command} ran the tree beside its own")

    def test_ci_harness_writes_only_inside_a_folder_of_its_own(self):
        # a debootstrap that says where it was asked to write, and fails
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as bin_dir:
            record = Path(bin_dir, "record")
            stub = Path(bin_dir, "debootstrap")
            stub.write_text(
                f'#!/bin/sh\nlog=$(readlink /proc/$$/fd/1)\nprintf "%s\\n" "$3" "$log" > {record}\necho boom\nexit 1\n'
            )
            stub.chmod(0o755)
            done = subprocess.run(
                [ROOT / ".ci/bare_machine.sh", "bookworm", "lint"],
                capture_output=True,
                text=True,
                timeout=60,
                env={**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}", "TMPDIR": tmp},
            )
            self.assertNotEqual(done.returncode, 0, done.stdout)
            self.assertIn("# boom", done.stdout, "the failed step's log is not shown")
            written = record.read_text().splitlines()
            self.assertEqual(len(written), 2, written)
            own = Path(tmp, Path(written[0]).relative_to(tmp).parts[0])
            for path in written:
                self.assertTrue(Path(path).is_relative_to(own), f"{path} is outside {own}")
            self.assertEqual(os.listdir(tmp), [], "it left files behind")
        self.assertIn("not ok 1 - bare_debian_with_git", done.stdout)

    def test_names_each_missing_need_once(self):
        # a machine with only what the script itself runs on: every leg lacks
        # its tools, and legs that share a need must not repeat it
        with tempfile.TemporaryDirectory() as bare:
            for tool in ("bash", "dirname", "awk"):
                os.symlink(shutil.which(tool), os.path.join(bare, tool))
            lacking = subprocess.run(
                [shutil.which("bash"), ROOT / "check", "--no-install", "windows", "release"],
                capture_output=True,
                text=True,
                timeout=60,
                env={"PATH": bare},
            )
        named = [line.split()[2] for line in lacking.stderr.splitlines() if line.startswith("check: missing ")]
        self.assertIn("x86_64-w64-mingw32-g++-posix", named)
        self.assertEqual(sorted(named), sorted(set(named)), lacking.stderr)

    def test_goes_on_past_a_failed_leg_and_names_every_failed_one(self):
        # legs that write no package, whose needs this machine has, with a
        # cmake that fails at once
        def lacks(leg):
            return subprocess.run(
                ["bash", "-c", 'source tools/provide.sh && missing game "$0"', leg],
                cwd=ROOT,
                capture_output=True,
                text=True,
            ).stdout

        others = [leg for leg in ("sanitizer", "tidy") if not lacks(leg)]
        if lacks("native") or not others:
            self.skipTest("this machine lacks the needs of two legs that make no package")
        legs = ["native", others[0]]
        with tempfile.TemporaryDirectory() as bin_dir:
            cmake = Path(bin_dir) / "cmake"
            cmake.write_text("#!/bin/sh\nexit 3\n")
            cmake.chmod(0o755)
            env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}"}
            ran = subprocess.run(
                [ROOT / "check", "--no-install", *legs], capture_output=True, text=True, timeout=60, env=env
            )
        self.assertEqual(ran.returncode, 1, ran.stderr)
        for leg in legs:
            self.assertIn(f"check: the {leg} leg FAILED", ran.stderr)
        self.assertIn(f"check: FAILED: {' '.join(legs)}", ran.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
