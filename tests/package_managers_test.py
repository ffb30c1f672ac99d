#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""The release's manifests for winget and Scoop: valid against the schemas
that those projects' own tools check with, true to the release's files, and
installed as each manager installs them, under Wine.

Usage: package_managers_test.py RELEASE_DIR ZIP_BUILD_DIR

RELEASE_DIR is a release; ZIP_BUILD_DIR the build tree of its zip preset,
which makes the next patch version's MSI and zip. The schemas are read
from shared/schemas/ beside the project's root; where they are absent the
schema case is skipped, or fails when KESTRANE_STRICT=ON (./check --strict).
"""

import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path, PurePosixPath

import yaml

import cases
from game_text import LOSS, WIN
from packages import next_windows_release
from wine import Wine

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
# the MSI's Property table and the sums, read as the manifests' maker reads them
sys.path.insert(0, str(ROOT / "packaging/windows"))
from package_managers import msi_properties, sha256  # noqa: E402

SCHEMAS = ROOT.parent / "shared" / "schemas"
RELEASE = None
BUILD = None
# the switches that winget gives a WiX installer for a silent install
WINGET_MSI_SWITCHES = ["/quiet", "/norestart"]


def manifests(release):
    """The release's version, its winget manifest's files by their paths in
    the zip, each read as winget reads YAML (every scalar a string), and
    Scoop's manifest."""
    version = json.loads((release / "kestrane.json").read_text())["version"]
    with zipfile.ZipFile(release / f"kestrane-{version}-winget.zip") as archive:
        winget = {name: yaml.load(archive.read(name), Loader=yaml.BaseLoader) for name in archive.namelist()}
    return version, winget, json.loads((release / "kestrane.json").read_text())


def by_type(winget):
    return {document["ManifestType"]: document for document in winget.values()}


def flattened(value, at=()):
    """Each scalar of a document by its path of keys and indices."""
    if isinstance(value, dict):
        return {path: item for key, child in value.items() for path, item in flattened(child, (*at, key)).items()}
    if isinstance(value, list):
        return {
            path: item for index, child in enumerate(value) for path, item in flattened(child, (*at, index)).items()
        }
    return {at: value}


class Manifests(unittest.TestCase):
    def setUp(self):
        self.version, self.winget, self.scoop = manifests(RELEASE)
        self.documents = by_type(self.winget)
        self.msi = RELEASE / f"kestrane-{self.version}-win64.msi"
        self.zip = RELEASE / f"kestrane-{self.version}-win64.zip"

    def installer(self, kind):
        found = [entry for entry in self.documents["installer"]["Installers"] if entry["InstallerType"] == kind]
        self.assertEqual(len(found), 1, f"{len(found)} installers of type {kind}")
        return found[0]

    def test_manifests_validate_against_their_projects_schemas(self):
        if not SCHEMAS.is_dir():
            if os.environ.get("KESTRANE_STRICT") == "ON":
                self.fail(f"the schemas are not in {SCHEMAS}")
            self.skipTest(f"the schemas are not in {SCHEMAS}")
        import jsonschema

        checked = [(SCHEMAS / "scoop/schema.json", self.scoop, "kestrane.json")]
        for name, document in self.winget.items():
            schema = f"manifest.{document['ManifestType']}.{document['ManifestVersion']}.json"
            checked.append((SCHEMAS / f"winget-{document['ManifestVersion']}" / schema, document, name))
        for schema, document, name in checked:
            validator = jsonschema.Draft7Validator(json.loads(schema.read_text()))
            faults = [f"{'/'.join(map(str, e.absolute_path))}: {e.message}" for e in validator.iter_errors(document)]
            self.assertEqual(faults, [], f"{name} against {schema.name}")

    def test_manifests_hold_the_release_s_sums_codes_and_files(self):
        msi, portable = self.installer("wix"), self.installer("zip")
        self.assertEqual(msi["InstallerSha256"], sha256(self.msi).upper())
        self.assertEqual(portable["InstallerSha256"], sha256(self.zip).upper())
        self.assertEqual(self.scoop["hash"], sha256(self.zip))
        for url, file in ((msi["InstallerUrl"], self.msi), (portable["InstallerUrl"], self.zip)):
            self.assertEqual(url.rpartition("/")[2], file.name)
        self.assertEqual(self.scoop["url"].rpartition("/")[2], self.zip.name)
        # what Installed apps shows, from the MSI itself
        properties = msi_properties(self.msi)
        [entry] = msi["AppsAndFeaturesEntries"]
        self.assertEqual(
            (msi["ProductCode"], entry["ProductCode"], entry["UpgradeCode"], entry["DisplayVersion"]),
            (
                properties["ProductCode"],
                properties["ProductCode"],
                properties["UpgradeCode"],
                properties["ProductVersion"],
            ),
        )
        locale = self.documents["defaultLocale"]
        self.assertEqual((entry["Publisher"], locale["Publisher"]), (properties["Manufacturer"],) * 2)
        self.assertEqual((entry["DisplayName"], locale["PackageName"]), (properties["ProductName"],) * 2)
        # the files the managers start are in the zip, where they name them
        with zipfile.ZipFile(self.zip) as archive:
            names = set(archive.namelist())
        [nested] = portable["NestedInstallerFiles"]
        self.assertIn(nested["RelativeFilePath"], names)
        self.assertIn(self.scoop["bin"], names)
        self.assertLessEqual({shortcut[0] for shortcut in self.scoop["shortcuts"]}, names)
        # the version, everywhere
        identifier = locale["PackageIdentifier"]
        folder = PurePosixPath("manifests", identifier[0].lower(), *identifier.split("."), self.version)
        self.assertEqual({PurePosixPath(name).parent for name in self.winget}, {folder})
        for document in self.winget.values():
            self.assertEqual((document["PackageIdentifier"], document["PackageVersion"]), (identifier, self.version))
        self.assertIn(self.version, self.scoop["url"])

    def test_next_release_s_manifests_differ_only_where_they_should(self):
        with tempfile.TemporaryDirectory() as folder:
            following = next_windows_release(BUILD, self.version, folder, "ZIP;External")
            nexts = Path(folder, "release")
            nexts.mkdir()
            for made in Path(folder).glob(f"kestrane-{following}-win64.*"):
                shutil.copy(made, nexts)
            # the .deb, for the descriptions, as the next release has it
            for deb in RELEASE.glob(f"kestrane_{self.version}_amd64.deb"):
                shutil.copy(deb, nexts / deb.name.replace(self.version, following))
            # made a day after this one
            day = datetime.date.fromisoformat(self.documents["installer"]["ReleaseDate"]) + datetime.timedelta(days=1)
            epoch = int(datetime.datetime.combine(day, datetime.time(), datetime.timezone.utc).timestamp())
            subprocess.run(
                [sys.executable, str(ROOT / "packaging/windows/package_managers.py"), str(nexts), following],
                check=True,
                env={**os.environ, "SOURCE_DATE_EPOCH": str(epoch)},
            )
            _, winget, scoop = manifests(nexts)
        changing = {"PackageVersion", "ReleaseDate", "InstallerUrl", "InstallerSha256", "ProductCode", "DisplayVersion"}
        before = {path: value for document in self.winget.values() for path, value in flattened(document).items()}
        after = {path: value for document in winget.values() for path, value in flattened(document).items()}
        self.assertEqual(set(before), set(after), "the next release's winget manifest has other fields")
        changed = {path[-1] for path in before if before[path] != after[path]}
        self.assertEqual(changed, changing)
        changed = {key for key in self.scoop if self.scoop[key] != scoop[key]}
        self.assertEqual(changed, {"version", "url", "hash"})


class Installed(unittest.TestCase):
    """The packages as each manager installs them, in a Wine prefix."""

    def setUp(self):
        self.version, self.winget, self.scoop = manifests(RELEASE)
        self.documents = by_type(self.winget)

    def test_msi_installs_and_upgrades_as_winget_installs_it(self):
        [msi] = [entry for entry in self.documents["installer"]["Installers"] if entry["InstallerType"] == "wix"]
        [entry] = msi["AppsAndFeaturesEntries"]
        with Wine() as wine, tempfile.TemporaryDirectory() as scratch:
            log = Path(scratch, "install.log")
            wine("msiexec", "/i", wine.windows(RELEASE / msi["InstallerUrl"].rpartition("/")[2]),
                 *WINGET_MSI_SWITCHES, "/log", wine.windows(log))  # fmt: skip
            wine.settle()
            code, shown = wine.installed(entry["DisplayName"])
            self.assertEqual(code, entry["ProductCode"])
            self.assertEqual(
                (shown["DisplayName"], shown["Publisher"], shown["DisplayVersion"]),
                (entry["DisplayName"], entry["Publisher"], entry["DisplayVersion"]),
            )
            following = next_windows_release(BUILD, self.version, scratch)
            upgrade = Path(scratch, f"kestrane-{following}-win64.msi")
            wine("msiexec", "/i", wine.windows(upgrade), *WINGET_MSI_SWITCHES, "/log", wine.windows(log))
            wine.settle()
            code, shown = wine.installed(entry["DisplayName"])  # one entry, or it fails
            self.assertEqual(shown["DisplayVersion"], following)

    def test_zip_unpacked_as_each_manager_does_plays_by_its_command(self):
        [portable] = [entry for entry in self.documents["installer"]["Installers"] if entry["InstallerType"] == "zip"]
        [nested] = portable["NestedInstallerFiles"]
        # winget links its alias into a folder on the PATH, and Scoop makes
        # a shim named for the program in its shims folder: the same command,
        # started from another folder, with the zip's files wherever they are
        commands = {
            "winget": (nested["PortableCommandAlias"], nested["RelativeFilePath"]),
            "scoop": (PurePosixPath(self.scoop["bin"]).stem, self.scoop["bin"]),
        }
        zipped = RELEASE / portable["InstallerUrl"].rpartition("/")[2]
        with Wine() as wine:
            for manager, (command, program) in commands.items():
                with self.subTest(manager=manager):
                    unpacked = wine.drive(f"{manager}/apps/kestrane")
                    with zipfile.ZipFile(zipped) as archive:
                        archive.extractall(unpacked)
                    links = wine.drive(f"{manager}/links")
                    links.mkdir(parents=True)
                    shutil.copy(unpacked / program, links / f"{command}.exe")
                    elsewhere = wine.drive(f"{manager}/elsewhere")
                    elsewhere.mkdir()
                    game = subprocess.run(
                        ["wine", "cmd", "/c", command],
                        input=b"1\r\n",
                        capture_output=True,
                        cwd=elsewhere,
                        env={**wine.env, "WINEPATH": wine.windows(links)},
                        timeout=300,
                    )
                    shown = game.stdout.replace(b"\r\n", b"\n")
                    self.assertIn(shown, (WIN, LOSS), f"{command} played no whole game: {game.stderr[-2000:]!r}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    RELEASE, BUILD = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    cases.run(unittest.TestLoader().loadTestsFromModule(sys.modules[__name__]))
