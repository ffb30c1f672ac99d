#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Checks a release's bill of materials against the release itself.

Usage: sbom_matches_release.py RELEASE_DIR

The bill lists every file that SHA256SUMS lists but itself, each with the
SHA-256 of its bytes; and for each archive that carries the notices of its
program (the tarballs, the Windows zip and the site's), the components
inside it are the ones its notices name, at their versions and licences.
Each component is an upstream project that scanners can match: every
Linux program's glibc and gcc by the purl of Debian's own source package,
never by a cross toolchain's; the page's C and C++ libraries each at its
own version, with Emscripten's package as its pedigree; and each Debian
source that a purl names, at its version, is one that a package of the
release's build-info was built from or names as built using, as this
machine, which built the release, has them installed. Prints what differs
and exits 1, or exits 0.
"""

import hashlib
import json
import re
import subprocess
import sys
import tarfile
import urllib.parse
import zipfile
from pathlib import Path

NOTICES = "THIRD-PARTY-NOTICES.txt"
# the page's libraries, which come inside Emscripten's package
PAGE_LIBRARIES = {"musl", "libc++", "libc++abi", "compiler-rt", "emmalloc"}
LINUX = re.compile(r"\.(deb|rpm)$|-Linux-.*\.tar\.gz$")


def notices_in(path):
    """The text of the notices inside the archive `path`, or None."""
    if path.name.endswith(".tar.gz"):
        with tarfile.open(path) as archive:
            for member in archive.getmembers():
                if member.name.endswith("/" + NOTICES):
                    return archive.extractfile(member).read().decode()
    elif path.suffix == ".zip":
        with zipfile.ZipFile(path) as archive:
            if NOTICES in archive.namelist():
                return archive.read(NOTICES).decode()
    return None


def named_as_scanners_match(name, components):
    """What is wrong with the names of the libraries linked into `name`."""
    problems = []
    libraries = {c["name"]: c for c in components if c["type"] == "library"}
    for library in libraries.values():
        for ancestor in [library, *library.get("pedigree", {}).get("ancestors", [])]:
            if "cross" in ancestor.get("purl", ""):
                problems.append(f"{name}: {library['name']} is named by a cross toolchain's {ancestor['purl']}")
    if LINUX.search(name):
        for project, source in (("glibc", "glibc"), ("gcc", "gcc-")):
            if not libraries.get(project, {}).get("purl", "").startswith(f"pkg:deb/debian/{source}"):
                problems.append(f"{name}: {project} is not named by Debian's {source}: {libraries.get(project)}")
    if name.endswith("-web.zip"):
        for project in sorted(PAGE_LIBRARIES):
            ancestors = libraries.get(project, {}).get("pedigree", {}).get("ancestors", [])
            if [a["name"] for a in ancestors] != ["emscripten"]:
                problems.append(f"{name}: {project} is not named as Emscripten's: {libraries.get(project)}")
    return problems


def built_from(buildinfo):
    """The Debian sources, with their versions, of the build-info's
    packages: each one's own, and those its Built-Using names."""
    listed = set(re.findall(r"^ (\S+) \(= ", buildinfo, re.M))
    shown = subprocess.run(
        [
            "dpkg-query",
            "--show",
            "--showformat=${Package}:${Architecture}\t${source:Package} ${source:Version}\t${Built-Using}\n",
        ],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    sources = set()
    for line in shown.splitlines():
        package, own, using = line.split("\t")
        if package in listed:
            sources.add(tuple(own.split()))
            sources |= set(re.findall(r"([^\s,(]+) \(= ([^)]+)\)", using))
    return sources


def main():
    release = Path(sys.argv[1])
    boms = list(release.glob("*.cdx.json"))
    if len(boms) != 1:
        sys.exit(f"{release} holds {len(boms)} bills of materials, not one")
    bom = json.loads(boms[0].read_text())
    problems = []
    sums = dict(reversed(line.split(None, 1)) for line in (release / "SHA256SUMS").read_text().splitlines())
    wanted = {name: digest for name, digest in sums.items() if name != boms[0].name}
    listed = {entry["name"]: entry for entry in bom["components"]}
    if set(listed) != set(wanted):
        problems.append(f"the bill lists {sorted(listed)}, and SHA256SUMS {sorted(wanted)}")
    for name, entry in sorted(listed.items()):
        if name not in wanted:
            continue
        actual = hashlib.sha256((release / name).read_bytes()).hexdigest()
        recorded = [h["content"] for h in entry.get("hashes", []) if h["alg"] == "SHA-256"]
        if recorded != [actual] or wanted[name] != actual:
            problems.append(f"{name}: the bill gives SHA-256 {recorded}, the file has {actual}")
        text = notices_in(release / name)
        inside = {
            (c["name"], c["version"], c["licenses"][0].get("expression") or c["licenses"][0]["license"]["id"])
            for c in entry.get("components", [])
            if c["type"] == "library"
        }
        problems += named_as_scanners_match(name, entry.get("components", []))
        if text is not None:
            named = set(re.findall(r"^- (\S+) (\S+): (.+?)\r?$", text, re.M))
            if named != inside:
                problems.append(f"{name}: the bill gives {sorted(inside)}, its notices {sorted(named)}")
        elif name.endswith((".tar.gz", ".zip")) and inside:
            problems.append(f"{name} embeds {sorted(inside)} but carries no {NOTICES}")
    buildinfos = list(release.glob("*.buildinfo"))
    if len(buildinfos) != 1:
        problems.append(f"{release} holds {len(buildinfos)} build-infos, not one")
    else:
        sources = built_from(buildinfos[0].read_text())
        for entry in bom["components"]:
            for library in entry.get("components", []):
                for named in [library, *library.get("pedigree", {}).get("ancestors", [])]:
                    found = re.match(r"pkg:deb/debian/([^@]+)@([^?]+)", named.get("purl", ""))
                    if found and (found[1], urllib.parse.unquote(found[2])) not in sources:
                        problems.append(f"{entry['name']}: {named['purl']} is no source of the build-info's packages")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
