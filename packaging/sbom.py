#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Writes the release's bill of materials, CycloneDX 1.5 JSON.

Usage: sbom.py OUTPUT VERSION FILE[=COMPONENTS_JSON]...

Each FILE of the release is listed with its SHA-256 and, where a
COMPONENTS_JSON is given (what notices.py read from the link of the
program in it), the game itself and each upstream project linked into it,
with its version, licence and Debian source. The time is
SOURCE_DATE_EPOCH's, and the serial number is derived from the files'
checksums, so that the same release gives the same bytes.
"""

import datetime
import hashlib
import json
import os
import sys
import uuid
from pathlib import Path

# the namespace of this project's serial numbers, the same for ever
NAMESPACE = uuid.UUID("5c0d6d3e-7d0b-4b8f-9a7e-3f2b1c4d5e6f")


def digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def licence(expression):
    # a lone identifier is an id; anything else an expression
    if " " in expression:
        return [{"expression": expression}]
    return [{"license": {"id": expression}}]


def purl(source):
    """The package URL of a Debian source package, which scanners match."""
    return f"pkg:deb/debian/{source['source']}@{source['version'].replace('+', '%2B')}?arch=source"


def library(file, component):
    """A project linked into `file`: named by the Debian source it was
    built from, or, where it came at a version of its own inside another
    project's package (musl in Emscripten's), with that package as its
    pedigree."""
    source = component["debian"]
    entry = {
        "type": "library",
        "bom-ref": f"{file}#{component['name']}",
        "name": component["name"],
        "version": component["version"],
        "licenses": licence(component["license"]),
    }
    if component["version"] == source["version"]:
        entry["purl"] = purl(source)
    else:
        entry["pedigree"] = {
            "ancestors": [
                {"type": "library", "name": source["source"], "version": source["version"], "purl": purl(source)}
            ]
        }
    return entry


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    output, version, *files = sys.argv[1:]
    game = {"type": "application", "name": "kestrane", "version": version, "licenses": licence("MIT")}
    listed = []
    for argument in files:
        path, _, components = argument.partition("=")
        name = Path(path).name
        entry = {
            "type": "file",
            "bom-ref": name,
            "name": name,
            "version": version,
            "hashes": [{"alg": "SHA-256", "content": digest(path)}],
        }
        if components:
            inside = [dict(game, **{"bom-ref": f"{name}#kestrane"})]
            for component in json.loads(Path(components).read_text()):
                inside.append(library(name, component))
            entry["components"] = inside
        listed.append(entry)
    listed.sort(key=lambda entry: entry["name"])
    contents = "".join(f"{entry['name']} {entry['hashes'][0]['content']}\n" for entry in listed)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": f"urn:uuid:{uuid.uuid5(NAMESPACE, contents)}",
        "version": 1,
        "metadata": {
            "timestamp": when.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": dict(game, **{"bom-ref": "kestrane"}),
        },
        "components": listed,
    }
    Path(output).write_text(json.dumps(bom, indent=2) + "\n")


if __name__ == "__main__":
    main()
