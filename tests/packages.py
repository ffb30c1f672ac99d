#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""Checks the built packages as their users would see them.

Usage: packages.py KIND BUILD_DIR [KIND BUILD_DIR...]

KIND is deb, rpm, tarball, zip or msi, and BUILD_DIR the build tree of its
preset, where CPack recorded what it made (packages.txt): the version, what
runs the target's programs here, and each file with its architecture. The
programs' own hardening is hardening.py's, which every build's tests run
too. The checks are unittest tests; an unknown kind, or a build that
recorded no package, fails.

The .deb must satisfy lintian and Debian's layout for a game, be for its
architecture, and hold a dynamically linked program; the .tar.gz holds a
static one. Both programs play a game on their processor, and carry the
hardening read from their ELF headers: position-independent where the
toolchain links a static PIE (a static program else has fixed addresses and
nothing to bind), relocations read-only after start-up (GNU_RELRO with
BIND_NOW), and a stack that is not executable. The .rpm satisfies rpmlint, needs nothing but rpm itself, and
installs into an empty root, where it verifies, plays every end-to-end case
and erases without a trace. The .zip holds kestrane.exe, its launcher and
texts with CRLF line ends; the exe carries its icon, version and manifest,
no time, and keeps ASLR and DEP. The .msi installs those files under Wine,
with a Start-menu entry and an entry in Installed apps, plays, upgrades to
the next patch version and uninstalls.
"""

import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

import cases
from desktop_entry import AWAITING_A_HOME_PAGE, LAUNCHER, assert_desktop_files
from game_text import LOSS, WIN
from wine import Wine
from hardening import Hardening, assert_canary, run

HERE = Path(__file__).resolve().parent

# how a desktop finds the game: its menu entry, AppStream's metadata, its icon
DESKTOP_FILES = {
    "usr/share/applications/kestrane.desktop",
    "usr/share/metainfo/invalid.kestrane.kestrane.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/kestrane.svg",
    f"usr/{LAUNCHER}",
}
DEB_FILES = DESKTOP_FILES | {
    "usr/games/kestrane",
    "usr/share/man/man6/kestrane.6.gz",
    "usr/share/doc/kestrane/copyright",
    "usr/share/doc/kestrane/changelog.gz",
    "usr/share/doc/kestrane/README.md.gz",
}
RPM_FILES = {f"/{name}" for name in DESKTOP_FILES} | {
    "/usr/bin/kestrane",
    "/usr/share/man/man6/kestrane.6.gz",
    "/usr/libexec/kestrane",
    "/usr/share/doc/kestrane",
    "/usr/share/doc/kestrane/README.md",
    "/usr/share/licenses/kestrane",
    "/usr/share/licenses/kestrane/LICENSE",
    "/usr/share/licenses/kestrane/THIRD-PARTY-NOTICES.txt",
}
TARBALL_FILES = {"bin/kestrane", "share/man/man6/kestrane.6", "README.md", "LICENSE", "THIRD-PARTY-NOTICES.txt"}
ZIP_TEXTS = {"README.txt", "LICENSE.txt", "Play Kestrane.cmd", "THIRD-PARTY-NOTICES.txt"}
ZIP_FILES = ZIP_TEXTS | {"kestrane.exe"}
WINDOWS_7_TO_11 = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


def manifest(build, suffix):
    """What CPack recorded in BUILD_DIR: the version, the command that runs
    the target's programs here (empty for a native build), and the one
    package whose name ends in `suffix`, with its architecture."""
    record = Path(build) / "packages.txt"
    if not record.exists():
        raise AssertionError(f"{record} is missing: was the package made?")
    facts, packages = {}, []
    for line in record.read_text().splitlines():
        key, _, value = line.partition(" ")
        if key == "package" and value.endswith(suffix):
            packages.append(value.split(" ", 1))
        else:
            facts[key] = value
    if len(packages) != 1:
        raise AssertionError(f"{record} lists {len(packages)} {suffix} packages, not one")
    architecture, package = packages[0]
    return facts["version"], facts["emulator"].split(), architecture, Path(package)


def copyright_line():
    license_text = (HERE.parent / "LICENSE").read_text()
    return next(line for line in license_text.splitlines() if line.startswith("Copyright "))


def traced_packages(build):
    """The Debian package of each file outside the build that the link of
    its program took, as the linker traced it (kestrane.trace), by dpkg."""
    trace = (Path(build) / "kestrane.trace").read_text()
    files = {os.path.realpath(path) for path in re.findall(r"^(/[^\s()]+?)(?:\(.*\))?$", trace, re.M)}
    owners = set()
    for path in files:
        found = subprocess.run(["dpkg-query", "--search", path], capture_output=True, text=True)
        if found.returncode and path.startswith("/usr/lib/"):
            found = subprocess.run(
                ["dpkg-query", "--search", path.removeprefix("/usr")], capture_output=True, text=True
            )
        if found.returncode:
            raise AssertionError(f"no Debian package owns {path}, which the link took")
        owners.add(found.stdout.partition(": ")[0])  # libc6-dev:amd64
    return sorted(owners)


class Package(Hardening):
    """The checks of one kind, each made for the build tree it checks."""

    suffix = None  # how the kind's file name ends
    runtimes = {"glibc", "gcc"}  # the projects every program of the kind links in

    def __init__(self, method, build):
        super().__init__(method)
        self.build = build

    def __str__(self):
        return f"{self._testMethodName} ({type(self).__name__} of {self.build})"

    def setUp(self):
        self.version, self.emulator, self.architecture, self.package = manifest(self.build, self.suffix)

    def static_pie_links(self):
        """Whether the build's toolchain could link a static PIE: whether its
        C library has the start-up file of one, as the compiler finds it."""
        # where CMake keeps the compiler that it found, or a toolchain named
        found = next(Path(self.build).glob("CMakeFiles/*/CMakeCXXCompiler.cmake")).read_text()
        compiler = re.search(r'^set\(CMAKE_CXX_COMPILER "(.+)"\)$', found, re.M).group(1)
        found = run(compiler, "-print-file-name=rcrt1.o").strip()
        return found != "rcrt1.o"

    def assertNotices(self, text):
        """The notices name upstream projects, each by a Debian source that
        a traced package was built from (a cross toolchain's by its
        Built-Using, never by itself), and hold each traced package's
        copyright file as it is."""
        text = text.replace("\r\n", "\n")
        named = re.findall(r"^- (\S+) (\S+): .*\n    Debian source (\S+) (\S+)$", text, re.M)
        sources = set()
        for package in traced_packages(self.build):
            built = re.findall(
                r"([^\s,(]+) \(= ([^)]+)\)", run("dpkg-query", "--show", "--showformat=${Built-Using}", package)
            )
            sources |= set(built) or {
                tuple(run("dpkg-query", "--show", "--showformat=${source:Package} ${source:Version}", package).split())
            }
            copyright_text = Path(f"/usr/share/doc/{package.partition(':')[0]}/copyright").read_text(errors="replace")
            self.assertTrue(copyright_text.rstrip("\n") in text, f"the notices lack {package}'s copyright file")
        self.assertTrue(named, "the notices name nothing")
        for project, version, source, source_version in named:
            self.assertIn((source, source_version), sources, f"{project} is named by a source the link did not take")
            self.assertNotIn("cross", source, f"{project} is named by a cross toolchain")
        self.assertLessEqual(self.runtimes, {project for project, *_ in named}, "the notices lack a runtime")

    def assertPlays(self, program):
        """One game, on the program's own processor, through the target's emulator."""
        game = subprocess.run([*self.emulator, str(program)], input="1\n", capture_output=True, text=True, timeout=60)
        self.assertEqual(game.returncode, 0, game.stderr)
        self.assertIn(game.stdout, (WIN.decode(), LOSS.decode()), "not a whole game")


class Program(Package):
    """A kind that holds the program as the build linked it."""

    def test_program_guards_its_frames_with_a_stack_canary(self):
        assert_canary(self, self.build)


class Deb(Program):
    suffix = ".deb"

    def test_deb_is_lintian_clean(self):
        report = subprocess.run(
            ["lintian", "--show-overrides", "--tag-display-limit", "0", str(self.package)],
            capture_output=True,
            text=True,
        )
        tags = [line for line in report.stdout.splitlines() if re.match(r"[EWO]: ", line)]
        # Debian 13's lintian runs appstreamcli, which fails metadata with no
        # home page's URL: that alone is left for a home page
        tags = [
            tag
            for tag in tags
            if not tag.startswith("W: kestrane: appstream-metadata-validation-failed ")
            or self.appstream_findings() - AWAITING_A_HOME_PAGE
        ]
        self.assertEqual((report.returncode, tags), (0, []), report.stderr)

    def appstream_findings(self):
        """What appstreamcli finds to fault in the package's files, as lintian runs it."""
        with tempfile.TemporaryDirectory() as tree:
            run("dpkg-deb", "--extract", str(self.package), tree)
            checked = subprocess.run(["appstreamcli", "validate-tree", tree], capture_output=True, text=True)
        return set(re.findall(r"^\s*[EW]: \S+: (\S+)", checked.stdout, re.M))

    def test_deb_follows_the_layout_of_a_game(self):
        listing = run("dpkg-deb", "--contents", str(self.package)).splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if line[0] == "-"}
        self.assertEqual(files, DEB_FILES)
        fields = dict(
            line.split(": ", 1)
            for line in run(
                "dpkg-deb", "--field", str(self.package), "Section", "Depends", "Version", "Architecture"
            ).splitlines()
        )
        self.assertEqual(
            (fields["Section"], fields["Version"], fields["Architecture"]), ("games", self.version, self.architecture)
        )
        self.assertRegex(fields["Depends"], r"\blibstdc\+\+6\b")
        # its own architecture's runtimes, and not those that amd64 builds for another
        self.assertNotRegex(fields["Depends"], r"\blib(32|x32|64)|\blibc6-(i386|amd64)|:", fields["Depends"])
        with tempfile.TemporaryDirectory() as tree:
            run("dpkg-deb", "--extract", str(self.package), tree)
            self.assertHardened(Path(tree) / "usr/games/kestrane", static=False)
            self.assertPlays(Path(tree) / "usr/games/kestrane")
            assert_desktop_files(self, tree, Path(tree) / "usr/games/kestrane", self.emulator)


class Tarball(Program):
    suffix = ".tar.gz"

    def test_tarball_holds_a_static_program_and_its_docs(self):
        with tarfile.open(self.package) as archive, tempfile.TemporaryDirectory() as tree:
            members = archive.getmembers()
            top = {m.name.split("/")[0] for m in members}
            self.assertEqual(top, {self.package.name.removesuffix(".tar.gz")})
            files = {m.name.split("/", 1)[1] for m in members if m.isfile()}
            self.assertEqual(files, TARBALL_FILES)
            # the data filter refuses links and paths that leave the tree
            archive.extractall(tree, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
            folder = Path(tree) / top.pop()
            self.assertNotices((folder / "THIRD-PARTY-NOTICES.txt").read_text())
            program = folder / "bin/kestrane"
            self.assertHardened(program, static=True, pie=self.static_pie_links())
            self.assertPlays(program)


class Rpm(Program):
    suffix = ".rpm"

    def rpm(self, root, *args):
        """rpm on the empty root; as root, or else as root of a user namespace
        of one's own, so that the files can belong to root there."""
        namespace = [] if os.geteuid() == 0 else ["unshare", "--map-root-user"]
        return run(*namespace, "rpm", "--root", str(root), *args)

    def test_rpm_is_rpmlint_clean(self):
        report = subprocess.run(
            ["rpmlint", "--config", str(HERE.parent / "packaging/rpmlint.toml"), str(self.package)],
            capture_output=True,
            text=True,
        )
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)
        self.assertRegex(report.stdout, r"\b0 errors, 0 warnings\b", report.stdout)

    def test_rpm_holds_the_static_program_and_needs_only_rpm(self):
        package = str(self.package)
        self.assertEqual(set(run("rpm", "-qpl", package).split()), RPM_FILES)
        fields = run("rpm", "-qp", "--queryformat", "%{NAME} %{VERSION} %{RELEASE} %{ARCH}", package)
        self.assertEqual(fields, f"kestrane {self.version} 1 {self.architecture}")
        self.assertEqual(self.package.name, f"kestrane-{self.version}-1.{self.architecture}.rpm")
        needs = run("rpm", "-qpR", package).splitlines()
        self.assertEqual([need for need in needs if not need.startswith("rpmlib(")], [])
        self.assertEqual(
            run("rpm", "-qp", "--licensefiles", package).split(),
            ["/usr/share/licenses/kestrane/LICENSE", "/usr/share/licenses/kestrane/THIRD-PARTY-NOTICES.txt"],
        )

    def test_rpm_licence_is_that_of_all_it_holds(self):
        components = json.loads((Path(self.build) / "components.json").read_text())
        licences = {
            "MIT",
            *(part for entry in components for part in re.split(r" AND |\(|\)| OR ", entry["license"]) if part),
        }
        field = run("rpm", "-qp", "--queryformat", "%{LICENSE}", str(self.package))
        self.assertEqual(set(field.split(" AND ")), licences)

    def test_rpm_installs_verifies_plays_and_erases_in_an_empty_root(self):
        with tempfile.TemporaryDirectory() as root:
            # the root is for the package's processor, whichever this one is
            self.rpm(root, "--install", "--ignorearch", str(self.package))
            self.assertEqual(self.rpm(root, "--verify", "kestrane"), "")
            self.assertNotices(Path(root, "usr/share/licenses/kestrane/THIRD-PARTY-NOTICES.txt").read_text())
            program = Path(root) / "usr/bin/kestrane"
            self.assertHardened(program, static=True, pie=self.static_pie_links())
            game = subprocess.run(
                [sys.executable, str(HERE / "e2e.py"), "--", *self.emulator, str(program)],
                capture_output=True,
                text=True,
                timeout=600,
            )
            self.assertEqual(game.returncode, 0, game.stdout + game.stderr)
            assert_desktop_files(self, root, program, self.emulator)
            self.rpm(root, "--erase", "kestrane")
            database = Path(root, run("rpm", "--eval", "%{_dbpath}").strip().lstrip("/"))
            left = [
                str(path)
                for path in Path(root).rglob("*")
                if database not in path.parents and (path.is_file() or "kestrane" in path.name)
            ]
            self.assertEqual(left, [], "left behind by rpm --erase")


def holds(link, text):
    """Whether a shell link's bytes name `text`, in either of its encodings."""
    return text.encode("latin-1") in link or text.encode("utf-16-le") in link


def packed(code):
    """A product code as Windows Installer keys the registry with it: the
    first three groups reversed, and the two digits of each byte after them
    swapped."""
    hexes = code.strip("{}").split("-")
    rest = "".join(hexes[3:])
    return "".join(group[::-1] for group in hexes[:3]) + "".join(rest[i + 1] + rest[i] for i in range(0, len(rest), 2))


def next_windows_release(build, version, folder, generators="External"):
    """The Windows packages of the build tree `build` as the next patch
    version after `version` would make them, in `folder`: the MSI
    (External), and the zip too with "ZIP;External". Returns the version."""
    major, minor, patch = version.split(".")
    following = f"{major}.{minor}.{int(patch) + 1}"
    run(
        "cpack",
        "--config",
        str(Path(build) / "CPackConfig.cmake"),
        "-G",
        generators,
        "-B",
        str(folder),
        "-D",
        f"CPACK_PACKAGE_VERSION={following}",
        "-D",
        f"CPACK_PACKAGE_FILE_NAME=kestrane-{following}-win64",
        "-D",
        f"CPACK_KESTRANE_MANIFEST={folder}/packages.txt",
    )
    return following


class Msi(Package):
    suffix = ".msi"

    def test_msi_installs_plays_upgrades_and_uninstalls(self):
        with Wine() as wine, tempfile.TemporaryDirectory() as scratch:
            wine.msiexec("/i", self.package)
            folder = wine.drive("Program Files/Kestrane")
            zipped = self.package.with_name(self.package.name.removesuffix(".msi") + ".zip")
            with zipfile.ZipFile(zipped) as archive:
                self.assertEqual({path.name for path in folder.iterdir()}, ZIP_FILES)
                for name in sorted(ZIP_FILES):
                    self.assertEqual((folder / name).read_bytes(), archive.read(name), f"{name} is not the zip's")

            # the Start menu's entry starts the launcher with the game's icon
            # (Wine keeps a machine's entries with the user's)
            entries = [
                *wine.drive("").glob("ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrane.lnk"),
                *wine.drive("").glob("users/*/AppData/Roaming/Microsoft/Windows/Start Menu/" "Programs/Kestrane.lnk"),
            ]
            self.assertEqual(len(entries), 1, "no Start-menu entry Kestrane")
            link = entries[0].read_bytes()
            self.assertTrue(
                holds(link, r"C:\Program Files\Kestrane\Play Kestrane.cmd"),
                "the Start-menu entry does not start the launcher",
            )

            code, shown = wine.installed("Kestrane")
            self.assertEqual(
                (shown["DisplayName"], shown["DisplayVersion"], shown["Publisher"]),
                ("Kestrane", self.version, "Kestrane developers"),
            )
            product = wine("reg", "query", rf"HKLM\Software\Classes\Installer\Products\{packed(code)}")
            icon = re.search(r"ProductIcon\s+REG_SZ\s+C:\\(.*\.ico)$", product, re.M)
            self.assertTrue(icon, f"Installed apps shows no icon: {product}")
            self.assertEqual(
                wine.drive(icon.group(1).replace("\\", "/")).read_bytes(),
                (HERE.parent / "art/kestrane.ico").read_bytes(),
            )
            self.assertTrue(holds(link, "C:\\" + icon.group(1)), "the Start-menu entry has another icon")

            # a win and a loss with CRLF, and the launcher's pause on the verdict
            game = subprocess.run(
                [
                    sys.executable,
                    str(HERE / "e2e.py"),
                    "--windows",
                    f"--launcher={folder}/Play Kestrane.cmd",
                    "piped_game_is_byte_exact",
                    "launcher_keeps_verdict_on_console_until_a_key",
                    "--",
                    "wine",
                    str(folder / "kestrane.exe"),
                ],
                env=wine.env,
                capture_output=True,
                text=True,
                timeout=600,
            )
            self.assertEqual(game.returncode, 0, game.stdout + game.stderr)

            version = next_windows_release(self.build, self.version, scratch)
            upgrade = Path(scratch, f"kestrane-{version}-win64.msi")
            wine.msiexec("/i", upgrade)
            new_code, shown = wine.installed("Kestrane")
            self.assertNotEqual(new_code, code, "the new version has the old product code")
            self.assertEqual(shown["DisplayVersion"], version)
            self.assertEqual({path.name for path in folder.iterdir()}, ZIP_FILES)

            wine.msiexec("/x", upgrade)
            self.assertIsNone(wine.installed("Kestrane"), "Installed apps still lists it")
            self.assertFalse(folder.exists(), "the folder is still there")
            self.assertFalse(entries[0].exists(), "the Start-menu entry is still there")


class Zip(Program):
    suffix = ".zip"
    runtimes = {"gcc", "mingw-w64"}

    def test_zip_holds_the_game_its_launcher_texts_and_notices(self):
        with zipfile.ZipFile(self.package) as archive:
            self.assertEqual(set(archive.namelist()), ZIP_FILES)
            for name in sorted(ZIP_TEXTS):
                text = archive.read(name)
                self.assertGreater(text.count(b"\n"), 0, name)
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"{name} has not CRLF line ends")
            self.assertNotices(archive.read("THIRD-PARTY-NOTICES.txt").decode())

    def test_zip_exe_has_icon_version_and_manifest(self):
        import pefile  # only here, so that the other kinds' checks need no PE reader

        with zipfile.ZipFile(self.package) as archive, tempfile.TemporaryDirectory() as tree:
            exe = Path(archive.extract("kestrane.exe", tree))
            pe = pefile.PE(str(exe))
            strings = {
                key.decode(): value.decode()
                for info in pe.FileInfo[0]
                if info.Key == b"StringFileInfo"
                for table in info.StringTable
                for key, value in table.entries.items()
            }
            wanted = {
                "ProductName": "Kestrane",
                "OriginalFilename": "kestrane.exe",
                "InternalName": "kestrane",
                "FileVersion": self.version,
                "ProductVersion": self.version,
            }
            self.assertLessEqual(wanted.items(), strings.items(), strings)
            self.assertTrue(strings.get("FileDescription"), "no FileDescription")
            self.assertIn(copyright_line(), strings.get("LegalCopyright", ""))

            manifest_xml = ElementTree.fromstring(resource(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"]))
            levels = {e.get("level") for e in manifest_xml.iter() if e.tag.endswith("requestedExecutionLevel")}
            self.assertEqual(levels, {"asInvoker"})
            systems = {e.get("Id") for e in manifest_xml.iter() if e.tag.endswith("supportedOS")}
            self.assertEqual(systems, WINDOWS_7_TO_11)

            # the icon as Explorer shows it, through icoutils
            icon = Path(tree) / "kestrane.ico"
            run("wrestool", "--extract", "--type=14", f"--output={icon}", str(exe))
            sizes = {int(w) for w in re.findall(r"--width=(\d+)", run("icotool", "--list", str(icon)))}
            self.assertLessEqual({16, 32, 48, 256}, sizes)

            self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0, "a time in the PE header")
            characteristics = pe.OPTIONAL_HEADER.DllCharacteristics
            for flag in ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT"):
                bit = pefile.DLL_CHARACTERISTICS[f"IMAGE_DLLCHARACTERISTICS_{flag}"]
                self.assertTrue(characteristics & bit, f"the PE header lacks {flag}")


def resource(pe, kind):
    """The bytes of the one resource of type `kind`."""
    entries = [entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries if entry.id == kind]
    if len(entries) != 1:
        raise AssertionError(f"{len(entries)} resource directories of type {kind}")
    leaves = [language.data.struct for name in entries[0].directory.entries for language in name.directory.entries]
    if len(leaves) != 1:
        raise AssertionError(f"{len(leaves)} resources of type {kind}")
    return pe.get_data(leaves[0].OffsetToData, leaves[0].Size)


KINDS = {"deb": Deb, "rpm": Rpm, "tarball": Tarball, "zip": Zip, "msi": Msi}


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        sys.exit(__doc__)
    suite = unittest.TestSuite()
    for kind, build in zip(args[::2], args[1::2]):
        if kind not in KINDS:
            sys.exit(f"packages.py: no kind {kind!r}; the kinds are {', '.join(KINDS)}")
        for method in unittest.TestLoader().getTestCaseNames(KINDS[kind]):
            suite.addTest(KINDS[kind](method, build))
    cases.run(suite)


if __name__ == "__main__":
    main()
