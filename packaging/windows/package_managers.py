#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Writes the manifests of Windows' package managers for a release, from
the release's own files.

Usage: package_managers.py RELEASE_DIR VERSION

In RELEASE_DIR, from kestrane-VERSION-win64.msi and .zip, and the .deb's
description: kestrane-VERSION-winget.zip, winget's multi-file manifest in
the folder layout of its community repository
(manifests/k/PUBLISHER/NAME/VERSION/), with the MSI and the zip as its two
installers, and kestrane.json, Scoop's manifest of the zip, which updates
itself from the next release's SHA256SUMS. The MSI's codes and the strings
that Installed apps shows are read from the MSI itself (msiinfo), each sum
from its file, and the date from SOURCE_DATE_EPOCH, so the same release
gives the same bytes. Every scalar of the YAML is quoted, so that no
reader takes a version or an all-digit sum for a number.
"""

import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path

# a placeholder until the project has a home, as the watch file's and the
# PKGBUILD's
HOME = "https://kestrane.invalid/"
RELEASES = HOME + "releases/"
MANIFEST_VERSION = "1.10.0"  # the one winget's community repository takes
LOCALE = "en-US"
TAGS = ["game", "guessing-game", "console", "terminal", "elements"]
LAUNCHER = "Play Kestrane.cmd"  # the zip's, which keeps the verdict on screen


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def msi_properties(msi):
    """The MSI's Property table, as msitools exports it."""
    exported = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True, capture_output=True, text=True)
    rows = [line.rstrip("\r").split("\t", 1) for line in exported.stdout.splitlines()[3:]]
    return dict(row for row in rows if len(row) == 2)


def descriptions(deb):
    """The synopsis, capitalised as a summary, and the long description of
    the .deb, whose lines are indented and whose blank lines are dots."""
    field = subprocess.run(["dpkg-deb", "--field", str(deb), "Description"], check=True, capture_output=True, text=True)
    synopsis, _, body = field.stdout.rstrip("\n").partition("\n")
    long = "\n".join("" if line.strip() == "." else line[1:] for line in body.split("\n"))
    return synopsis[:1].upper() + synopsis[1:], re.sub(r"(?<!\n)\n(?!\n)", " ", long)


def licence(zipped):
    """The SPDX name and the copyright line of the zip's LICENSE.txt."""
    text = zipped.read("LICENSE.txt").decode().replace("\r\n", "\n")
    first, copyright_line = text.split("\n")[0], next(line for line in text.split("\n") if line.startswith("Copyright"))
    if first != "MIT License":
        raise SystemExit(f"package_managers.py: LICENSE.txt is not the MIT licence: {first!r}")
    return "MIT", copyright_line


def yaml(document):
    """A winget manifest: a mapping of scalars, lists and mappings, each
    scalar a double-quoted string (JSON's quoting is YAML's too)."""

    def lines(value, indent):
        if isinstance(value, dict):
            for key, item in value.items():
                if isinstance(item, (dict, list)):
                    yield f"{indent}{key}:"
                    yield from lines(item, indent + "  ")
                else:
                    yield f"{indent}{key}: {json.dumps(item, ensure_ascii=False)}"
        else:
            for item in value:
                if isinstance(item, dict):
                    first, *rest = list(lines(item, indent + "  "))
                    yield f"{indent}- {first.lstrip()}"
                    yield from rest
                else:
                    yield f"{indent}- {json.dumps(item, ensure_ascii=False)}"

    header = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{document['ManifestType']}.{MANIFEST_VERSION}.schema.json\n"
    return header + "\n".join(lines(document, "")) + "\n"


def winget(version, msi, zipped, properties, day, summary, description, spdx, copyright_line):
    """The three files of the manifest, by their paths in the repository."""
    publisher, name = properties["Manufacturer"], properties["ProductName"]
    identifier = f"{re.sub(r'[^A-Za-z0-9]', '', publisher.title())}.{name}"
    common = {"PackageIdentifier": identifier, "PackageVersion": version}
    installers = {
        **common,
        "ReleaseDate": day,
        "Installers": [
            {
                "Architecture": "x64",
                "InstallerType": "wix",
                "Scope": "machine",
                "InstallerUrl": RELEASES + msi.name,
                "InstallerSha256": sha256(msi).upper(),
                "ProductCode": properties["ProductCode"],
                "UpgradeBehavior": "install",
                # as the MSI writes them into Installed apps, where winget
                # finds an installed copy to upgrade
                "AppsAndFeaturesEntries": [
                    {
                        "DisplayName": name,
                        "Publisher": publisher,
                        "DisplayVersion": properties["ProductVersion"],
                        "ProductCode": properties["ProductCode"],
                        "UpgradeCode": properties["UpgradeCode"],
                        "InstallerType": "wix",
                    }
                ],
            },
            {
                "Architecture": "x64",
                "InstallerType": "zip",
                "NestedInstallerType": "portable",
                "NestedInstallerFiles": [{"RelativeFilePath": "kestrane.exe", "PortableCommandAlias": "kestrane"}],
                "Scope": "user",
                "InstallerUrl": RELEASES + zipped.name,
                "InstallerSha256": sha256(zipped).upper(),
            },
        ],
        "ManifestType": "installer",
        "ManifestVersion": MANIFEST_VERSION,
    }
    locale = {
        **common,
        "PackageLocale": LOCALE,
        "Publisher": publisher,
        "PublisherUrl": HOME,
        "PackageName": name,
        "PackageUrl": HOME,
        "License": spdx,
        "LicenseUrl": HOME + "LICENSE",
        "Copyright": copyright_line,
        "ShortDescription": summary,
        "Description": description,
        "Tags": TAGS,
        "ManifestType": "defaultLocale",
        "ManifestVersion": MANIFEST_VERSION,
    }
    versions = {**common, "DefaultLocale": LOCALE, "ManifestType": "version", "ManifestVersion": MANIFEST_VERSION}
    folder = f"manifests/{identifier[0].lower()}/{identifier.replace('.', '/')}/{version}"
    return {
        f"{folder}/{identifier}.yaml": yaml(versions),
        f"{folder}/{identifier}.installer.yaml": yaml(installers),
        f"{folder}/{identifier}.locale.{LOCALE}.yaml": yaml(locale),
    }


def scoop(version, zipped, summary, spdx, names):
    """Scoop's manifest of the zip, whose next version's hash is read from
    that release's SHA256SUMS."""
    for needed in ("kestrane.exe", LAUNCHER):
        if needed not in names:
            raise SystemExit(f"package_managers.py: the zip has no {needed}")
    manifest = {
        "version": version,
        "description": summary,
        "homepage": HOME,
        "license": spdx,
        "url": RELEASES + zipped.name,
        "hash": sha256(zipped),
        "bin": "kestrane.exe",
        "shortcuts": [[LAUNCHER, "Kestrane"]],
        "checkver": {"url": RELEASES, "regex": r"kestrane-([\d.]+)-win64\.zip"},
        "autoupdate": {
            "url": RELEASES + "kestrane-$version-win64.zip",
            "hash": {"url": RELEASES + "SHA256SUMS", "regex": r"$sha256\s+$basename"},
        },
    }
    return json.dumps(manifest, indent=4, ensure_ascii=False) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    release, version = Path(sys.argv[1]), sys.argv[2]
    msi, zipped = release / f"kestrane-{version}-win64.msi", release / f"kestrane-{version}-win64.zip"
    deb = next(release.glob(f"kestrane_{version}_amd64.deb"))
    properties = msi_properties(msi)
    if properties["ProductVersion"] != version:
        sys.exit(f"package_managers.py: the MSI is version {properties['ProductVersion']}, not {version}")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    day = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).date().isoformat()
    summary, description = descriptions(deb)
    with zipfile.ZipFile(zipped) as archive:
        spdx, copyright_line = licence(archive)
        names = set(archive.namelist())
    files = winget(version, msi, zipped, properties, day, summary, description, spdx, copyright_line)
    # the same bytes from the same files: fixed times and modes, in order
    stamp = datetime.datetime.fromtimestamp(max(epoch, 315532800), datetime.timezone.utc).timetuple()[:6]
    with zipfile.ZipFile(release / f"kestrane-{version}-winget.zip", "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(files):
            entry = zipfile.ZipInfo(path, stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, files[path])
    (release / "kestrane.json").write_text(scoop(version, zipped, summary, spdx, names))


if __name__ == "__main__":
    main()
