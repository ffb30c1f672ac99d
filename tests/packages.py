#!/usr/bin/env python3
"""Checks the built packages as their users would see them.

Usage: packages.py KIND BUILD_DIR [KIND BUILD_DIR...]
       packages.py static PROGRAM

KIND is deb, tarball or zip, and BUILD_DIR the build tree of its preset,
where CPack recorded what it made (packages.txt). "static" checks only the
hardening of a static-pie program. The checks are unittest tests; an unknown
kind, or a build that recorded no package, fails.

The .deb must satisfy lintian and Debian's layout for a game, and hold a
dynamically linked program; the .tar.gz holds a static-pie one. Both programs
must carry the hardening read from their ELF headers: position-independent,
relocations read-only after start-up (GNU_RELRO with BIND_NOW), and a stack
that is not executable. The .zip holds kestrane.exe, its launcher and texts
with CRLF line ends; the exe carries its icon, version and manifest, and
keeps ASLR and DEP.
"""

import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent

DEB_FILES = {
    "usr/games/kestrane",
    "usr/share/man/man6/kestrane.6.gz",
    "usr/share/doc/kestrane/copyright",
    "usr/share/doc/kestrane/changelog.gz",
    "usr/share/doc/kestrane/README.md.gz",
}
TARBALL_FILES = {"bin/kestrane", "share/man/man6/kestrane.6", "README.md", "LICENSE"}
ZIP_TEXTS = {"README.txt", "LICENSE.txt", "Play Kestrane.cmd"}
ZIP_FILES = ZIP_TEXTS | {"kestrane.exe"}
WINDOWS_7_TO_11 = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def manifest(build):
    """What CPack recorded in BUILD_DIR: the version, the processor and the one package."""
    record = Path(build) / "packages.txt"
    check(record.exists(), f"{record} is missing: was the package made?")
    fields = [line.split(" ", 1) for line in record.read_text().splitlines()]
    packages = [Path(value) for key, value in fields if key == "package"]
    check(len(packages) == 1, f"{record} lists {len(packages)} packages, not one")
    facts = dict(fields)
    return facts["version"], facts["processor"], packages[0]


def copyright_line():
    license_text = (HERE.parent / "LICENSE").read_text()
    return next(line for line in license_text.splitlines() if line.startswith("Copyright "))


# readelf's name for each processor's machine, and Debian's for its architecture
MACHINES = {"x86_64": "Advanced Micro Devices X86-64", "aarch64": "AArch64"}
DEBIAN_ARCHITECTURES = {"x86_64": "amd64", "aarch64": "arm64"}


def hardening(program, static, processor=None):
    """Checks the ELF header, program headers and dynamic section of `program`."""
    header = run("readelf", "--file-header", "--program-headers", "--dynamic", "--wide",
                 str(program))
    if processor:
        machine = re.search(r"Machine:\s+(.+)", header).group(1).strip()
        check(machine == MACHINES[processor], f"{program} is for {machine}, not {processor}")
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


def resource(exe, kind):
    """The raw bytes of the one resource of type `kind` in `exe`, read by wrestool."""
    data = subprocess.run(["wrestool", "--extract", "--raw", f"--type={kind}", str(exe)],
                          check=True, capture_output=True).stdout
    check(data, f"{exe} has no resource of type {kind}")
    return data


def version_strings(data):
    """The StringFileInfo values of a VS_VERSIONINFO resource, by name."""
    strings = {}

    def node(at):
        length, value_length, text = struct.unpack_from("<HHH", data, at)
        end = at + length
        key_end = data.index(b"\0\0", at + 6)
        key_end += (key_end - at) % 2  # a UTF-16 NUL starts on an even offset
        key = data[at + 6:key_end].decode("utf-16-le")
        at = (key_end + 2 + 3) & ~3
        if text and value_length:
            strings[key] = data[at:at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        at = (at + (2 if text else 1) * value_length + 3) & ~3
        while at < end:
            at = (node(at) + 3) & ~3
        return end

    node(0)
    return strings


class Package(unittest.TestCase):
    """The checks of one kind; `build` is set for each build tree checked."""
    build = None

    def setUp(self):
        self.version, self.processor, self.package = manifest(self.build)


class Deb(Package):
    def test_deb_is_lintian_clean(self):
        report = subprocess.run(["lintian", "--show-overrides", "--tag-display-limit", "0",
                                 str(self.package)], capture_output=True, text=True)
        tags = [line for line in report.stdout.splitlines() if re.match(r"[EWO]: ", line)]
        check(report.returncode == 0 and not tags,
              f"lintian exit {report.returncode}:\n" + "\n".join(tags) + report.stderr)

    def test_deb_follows_the_layout_of_a_game(self):
        listing = run("dpkg-deb", "--contents", str(self.package)).splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if line[0] == "-"}
        check(files == DEB_FILES, f"the .deb holds {sorted(files)}")
        fields = run("dpkg-deb", "--field", str(self.package), "Section", "Depends", "Version",
                     "Architecture")
        check("Section: games" in fields, f"not in section games:\n{fields}")
        architecture = DEBIAN_ARCHITECTURES[self.processor]
        check(f"Architecture: {architecture}\n" in fields, f"not for {architecture}:\n{fields}")
        check(f"Version: {self.version}\n" in fields, f"not version {self.version}:\n{fields}")
        check(re.search(r"Depends: .*\blibstdc\+\+6\b", fields),
              f"no dependency on libstdc++:\n{fields}")
        with tempfile.TemporaryDirectory() as tree:
            run("dpkg-deb", "--extract", str(self.package), tree)
            hardening(Path(tree) / "usr/games/kestrane", static=False, processor=self.processor)


class Tarball(Package):
    def test_tarball_holds_a_static_program_and_its_docs(self):
        with tarfile.open(self.package) as archive, tempfile.TemporaryDirectory() as tree:
            members = archive.getmembers()
            top = {m.name.split("/")[0] for m in members}
            check(top == {self.package.name.removesuffix(".tar.gz")},
                  f"the archive's top folders are {sorted(top)}")
            files = {m.name.split("/", 1)[1] for m in members if m.isfile()}
            check(files == TARBALL_FILES, f"the archive holds {sorted(files)}")
            # the data filter refuses links and paths that leave the tree
            archive.extractall(tree, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
            hardening(Path(tree) / top.pop() / "bin/kestrane", static=True, processor=self.processor)


class Zip(Package):
    def test_zip_holds_the_game_its_launcher_and_texts(self):
        with zipfile.ZipFile(self.package) as archive:
            names = set(archive.namelist())
            check(names == ZIP_FILES, f"the zip holds {sorted(names)}")
            for name in sorted(ZIP_TEXTS):
                text = archive.read(name)
                check(text.count(b"\n") == text.count(b"\r\n") > 0, f"{name} has not CRLF line ends")

    def test_zip_exe_has_icon_version_and_manifest(self):
        with zipfile.ZipFile(self.package) as archive, tempfile.TemporaryDirectory() as tree:
            exe = Path(archive.extract("kestrane.exe", tree))
            strings = version_strings(resource(exe, 16))
            wanted = {"ProductName": "Kestrane", "OriginalFilename": "kestrane.exe",
                      "InternalName": "kestrane", "FileVersion": self.version,
                      "ProductVersion": self.version}
            check(strings.items() >= wanted.items(), f"version strings are {strings}")
            check(strings.get("FileDescription"), "no FileDescription")
            check(copyright_line() in strings.get("LegalCopyright", ""),
                  f"LegalCopyright is {strings.get('LegalCopyright')!r}")

            manifest_xml = ElementTree.fromstring(resource(exe, 24))
            levels = {e.get("level") for e in manifest_xml.iter()
                      if e.tag.endswith("requestedExecutionLevel")}
            check(levels == {"asInvoker"}, f"execution level is {levels}")
            systems = {e.get("Id") for e in manifest_xml.iter() if e.tag.endswith("supportedOS")}
            check(systems == WINDOWS_7_TO_11, f"supported systems are {systems}")

            icon = Path(tree) / "kestrane.ico"
            run("wrestool", "--extract", "--type=14", f"--output={icon}", str(exe))
            sizes = {int(w) for w in re.findall(r"--width=(\d+)", run("icotool", "--list", str(icon)))}
            check(sizes >= {16, 32, 48, 256}, f"the icon comes in sizes {sorted(sizes)}")

            flags = run("x86_64-w64-mingw32-objdump", "--private-headers", str(exe))
            for flag in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT"):
                check(re.search(rf"^\s+{flag}$", flags, re.M), f"the PE header lacks {flag}")


class Static(unittest.TestCase):
    program = None

    def test_static_pie_is_hardened(self):
        hardening(Path(self.program), static=True)


KINDS = {"deb": Deb, "tarball": Tarball, "zip": Zip}


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        sys.exit(__doc__)
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for kind, path in zip(args[::2], args[1::2]):
        if kind == "static":
            group = type("Static", (Static,), {"program": path})
        elif kind in KINDS:
            group = type(KINDS[kind].__name__, (KINDS[kind],), {"build": path})
        else:
            sys.exit(f"packages.py: no kind {kind!r}; the kinds are static, {', '.join(KINDS)}")
        suite.addTests(loader.loadTestsFromTestCase(group))
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main()
