#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Checks a release's bill of materials against the release itself.

Usage: sbom_matches_release.py RELEASE_DIR

The bill lists every file that SHA256SUMS lists but itself, each with the
SHA-256 of its bytes; and for each archive that carries the notices of its
program (the tarballs, the Windows zip and the site's), the components
inside it are the ones its notices name, at their versions and licences.
Prints what differs and exits 1, or exits 0.
"""

import hashlib
import json
import re
import sys
import tarfile
import zipfile
from pathlib import Path

NOTICES = "THIRD-PARTY-NOTICES.txt"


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
        if text is not None:
            named = set(re.findall(r"^- (\S+) (\S+): (.+?)\r?$", text, re.M))
            if named != inside:
                problems.append(f"{name}: the bill gives {sorted(inside)}, its notices {sorted(named)}")
        elif name.endswith((".tar.gz", ".zip")) and inside:
            problems.append(f"{name} embeds {sorted(inside)} but carries no {NOTICES}")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
