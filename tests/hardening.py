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

import cases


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


def assert_canary(test, build):
    """The stack protector, read from the disassembly of the game's own
    function as the build tree `build` compiled it into the object that its
    program links, with the object's relocations: every ELF ABI and PE names
    the call to __stack_chk_fail there, where a linked program may make it
    through a table that names nothing (MIPS's GOT), and a stripped
    package's copy names nothing at all; the C library's code has canaries
    whatever the game was built with. The build's own objdump reads it."""
    build = Path(build)
    cache = (build / "CMakeCache.txt").read_text()
    objdump = re.search(r"^CMAKE_OBJDUMP:FILEPATH=(.+)$", cache, re.M).group(1)
    compiled = build / "CMakeFiles/kestrane_game.dir/src/game.cpp"
    objects = [path for path in (compiled.with_suffix(".cpp.o"), compiled.with_suffix(".cpp.obj")) if path.exists()]
    test.assertEqual(len(objects), 1, f"no object of the game in {build}")
    code = run(objdump, "--disassemble", "--reloc", "--demangle", str(objects[0]))
    # the entry by any ABI's name for it (64-bit PowerPC's first ABI names
    # it with a dot, ".play(...)"), up to the next symbol that is no local
    # label, which RISC-V's relaxable objects show within a function (.L6)
    game = re.search(r"^\w+ <\.?play\(.*?>:\n(.*?)(?=\n\n\w+ <(?!\.L)|\Z)", code, re.M | re.S)
    test.assertTrue(game, f"{objects[0]} has no play()")
    # a call to it, or to i386's __stack_chk_fail_local
    test.assertTrue(re.search(r"\b__stack_chk_fail", game.group(1)), f"{objects[0]} has no stack canary in play()")


class Canary(unittest.TestCase):
    build = None

    def test_program_guards_its_frames_with_a_stack_canary(self):
        assert_canary(self, self.build)


class Static(Hardening):
    program = None

    def test_static_pie_is_hardened(self):
        self.assertHardened(Path(self.program), static=True)


def main():
    kinds = {"static": (Static, "program"), "canary": (Canary, "build")}
    if len(sys.argv) != 3 or sys.argv[1] not in kinds:
        sys.exit(__doc__)
    group, field = kinds[sys.argv[1]]
    setattr(group, field, sys.argv[2])
    cases.run(unittest.TestLoader().loadTestsFromTestCase(group))


if __name__ == "__main__":
    main()
