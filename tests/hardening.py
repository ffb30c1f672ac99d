#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""Checks a built program's own hardening, as every build's tests and every
package's check do.

Usage: hardening.py static PROGRAM
       hardening.py canary BUILD_DIR

"static" checks the ELF headers of a static-pie program, and "canary" that
the program a build tree linked guards its frames with a stack canary. The
checks are unittest tests."""

import re
import subprocess
import sys
import unittest
from pathlib import Path


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


class Hardening(unittest.TestCase):
    def assertHardened(self, program, static, pie=True):
        """Checks the ELF header, program headers and dynamic section of
        `program`. A static program that is no PIE has no dynamic section,
        so nothing in it is bound late."""
        header = run("readelf", "--file-header", "--program-headers", "--dynamic", "--wide", str(program))
        self.assertRegex(header, re.compile(r"^\s+GNU_RELRO\s", re.M), "no GNU_RELRO")
        if pie:
            self.assertRegex(header, r"Type:\s+DYN ", "not position-independent")
            self.assertRegex(header, r"FLAGS_1\).*\bPIE\b", "not flagged as a PIE")
            self.assertRegex(header, r"\(FLAGS\).*\bBIND_NOW\b", "not bound now")
        else:
            self.assertRegex(header, r"Type:\s+EXEC ", "not a program of fixed addresses")
            self.assertIn("There is no dynamic section", header, "not static")
        stack = re.search(r"^\s+GNU_STACK\s.*\s(R?W?E?)\s+0x\w+$", header, re.M)
        self.assertTrue(stack, "the stack is unmarked")
        self.assertNotIn("E", stack.group(1), "the stack is executable")
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", header)
        interpreter = re.search(r"^\s+INTERP\s", header, re.M)
        if static:
            self.assertEqual((bool(interpreter), needed), (False, []), "not static")
        else:
            self.assertTrue(interpreter, "no interpreter")
            self.assertIn("libstdc++.so.6", needed, "no shared C++ runtime")


class Canary(unittest.TestCase):
    """The stack protector, read from the disassembly of the game's own
    function in the program that the build tree `build` linked: a stripped
    package's copy names nothing, and the C library's code has canaries
    whatever the game was built with. The build's own objdump reads it."""

    build = None

    def test_program_guards_its_frames_with_a_stack_canary(self):
        build = Path(self.build)
        cache = (build / "CMakeCache.txt").read_text()
        objdump = re.search(r"^CMAKE_OBJDUMP:FILEPATH=(.+)$", cache, re.M).group(1)
        programs = [path for path in (build / "kestrane", build / "kestrane.exe") if path.exists()]
        self.assertEqual(len(programs), 1, f"no program in {build}")
        code = run(objdump, "--disassemble", "--demangle", str(programs[0]))
        game = re.search(r"^\w+ <play\(.*?>:\n(.*?)\n\n", code, re.M | re.S)
        self.assertTrue(game, f"{programs[0]} has no play()")
        # a call to it (i386's __stack_chk_fail_local), or on ppc64el to
        # its PLT stub, "<…plt_call.__stack_chk_fail@@…>"
        self.assertTrue(
            re.search(r"[<.]__stack_chk_fail", game.group(1)), f"{programs[0]} has no stack canary in play()"
        )


class Static(Hardening):
    program = None

    def test_static_pie_is_hardened(self):
        self.assertHardened(Path(self.program), static=True)


def main():
    kinds = {"static": (Static, "program"), "canary": (Canary, "build")}
    if len(sys.argv) != 3 or sys.argv[1] not in kinds:
        sys.exit(__doc__)
    base, field = kinds[sys.argv[1]]
    group = type(base.__name__, (base,), {field: sys.argv[2]})
    suite = unittest.TestLoader().loadTestsFromTestCase(group)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main()
