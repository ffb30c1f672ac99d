#!/usr/bin/env python3
"""Checks the built packages as their users would see them.

Usage: packages.py DIR           every check, on the one .deb and .tar.gz in DIR
       packages.py static PROGRAM  only the hardening of a static-pie program

The .deb must satisfy lintian and Debian's layout for a game, and hold a
dynamically linked program; the .tar.gz holds a static-pie one. Both programs
must carry the hardening read from their ELF headers: position-independent,
relocations read-only after start-up (GNU_RELRO with BIND_NOW), and a stack
that is not executable.
"""

import re
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

DEB_FILES = {
    "usr/games/kestrane",
    "usr/share/man/man6/kestrane.6.gz",
    "usr/share/doc/kestrane/copyright",
    "usr/share/doc/kestrane/changelog.gz",
    "usr/share/doc/kestrane/README.md.gz",
}
TARBALL_FILES = {"bin/kestrane", "share/man/man6/kestrane.6", "README.md", "LICENSE"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def only(directory, pattern):
    found = sorted(Path(directory).glob(pattern))
    check(len(found) == 1, f"want one {pattern} in {directory}, found {[p.name for p in found]}")
    return found[0]


def hardening(program, static):
    """Checks the ELF header, program headers and dynamic section of `program`."""
    header = run("readelf", "--file-header", "--program-headers", "--dynamic", "--wide",
                 str(program))
    check(re.search(r"Type:\s+DYN ", header), f"{program} is not position-independent")
    check(re.search(r"FLAGS_1\).*\bPIE\b", header), f"{program} is not flagged as a PIE")
    check(re.search(r"^\s+GNU_RELRO\s", header, re.M), f"{program} has no GNU_RELRO")
    check(re.search(r"\(FLAGS\).*\bBIND_NOW\b", header), f"{program} is not bound now")
    stack = re.search(r"^\s+GNU_STACK\s.*\s(R?W?E?)\s+0x\w+$", header, re.M)
    check(stack and "E" not in stack.group(1), f"{program}'s stack is executable or unmarked")
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", header)
    interpreter = re.search(r"^\s+INTERP\s", header, re.M)
    if static:
        check(not interpreter and not needed,
              f"{program} is not static: interpreter {bool(interpreter)}, needs {needed}")
    else:
        check(interpreter and "libstdc++.so.6" in needed,
              f"{program} does not link the shared C++ runtime: needs {needed}")


def case_deb_is_lintian_clean(directory):
    deb = only(directory, "*.deb")
    report = subprocess.run(["lintian", "--show-overrides", "--tag-display-limit", "0", str(deb)],
                            capture_output=True, text=True)
    tags = [line for line in report.stdout.splitlines() if re.match(r"[EWO]: ", line)]
    check(report.returncode == 0 and not tags,
          f"lintian exit {report.returncode}:\n" + "\n".join(tags) + report.stderr)


def case_deb_follows_the_layout_of_a_game(directory):
    deb = only(directory, "*.deb")
    listing = run("dpkg-deb", "--contents", str(deb)).splitlines()
    files = {line.split()[-1].removeprefix("./") for line in listing if line[0] == "-"}
    check(files == DEB_FILES, f"the .deb holds {sorted(files)}")
    fields = run("dpkg-deb", "--field", str(deb), "Section", "Depends")
    check("Section: games" in fields, f"not in section games:\n{fields}")
    check(re.search(r"Depends: .*\blibstdc\+\+6\b", fields), f"no dependency on libstdc++:\n{fields}")
    with tempfile.TemporaryDirectory() as tree:
        run("dpkg-deb", "--extract", str(deb), tree)
        hardening(Path(tree) / "usr/games/kestrane", static=False)


def case_tarball_holds_a_static_program_and_its_docs(directory):
    tarball = only(directory, "*.tar.gz")
    with tarfile.open(tarball) as archive, tempfile.TemporaryDirectory() as tree:
        members = archive.getmembers()
        top = {m.name.split("/")[0] for m in members}
        check(len(top) == 1, f"the archive has more than one top folder: {sorted(top)}")
        files = {m.name.split("/", 1)[1] for m in members if m.isfile()}
        check(files == TARBALL_FILES, f"the archive holds {sorted(files)}")
        archive.extractall(tree)
        hardening(Path(tree) / top.pop() / "bin/kestrane", static=True)


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "static":
        cases = {"static_pie_is_hardened": lambda: hardening(Path(args[1]), static=True)}
    elif len(args) == 1:
        cases = {name.removeprefix("case_"): lambda case=case: case(args[0])
                 for name, case in globals().items() if name.startswith("case_")}
    else:
        sys.exit(__doc__)
    failed = 0
    for name, case in cases.items():
        try:
            case()
            print(f"ok {name}")
        except Failure as failure:
            failed += 1
            print(f"FAIL {name}: {failure}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
