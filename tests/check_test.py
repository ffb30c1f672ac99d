#!/usr/bin/env python3
"""The test command's own interface: its list of legs and its refusals.
Runs every case here under unittest; CTest runs the file as one test."""

import subprocess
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
