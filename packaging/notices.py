#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Names what a program embeds from elsewhere, from the linker's own trace.

Usage: notices.py [--crlf] TRACE LICENSES PROGRAM VERSION CONTACT NOTICES COMPONENTS [OWN_DIR...]

TRACE is what the linker printed of the files it took (--trace, of GNU ld
or wasm-ld), which link_trace.py, the link's launcher, keeps; every
archive and object file in it that lies outside OWN_DIR (the
project's source and build trees) is mapped to the Debian package that owns
it, its source package and its copyright file, and through LICENSES to the
upstream project it is part of, that project's version and its SPDX
expression; a file that LICENSES does not place stops the build, so that no
library goes unnamed. CONTACT is who answers the written offer of an LGPL
library's source. NOTICES gets the copyright files, and the licence texts
they refer to, as they are; COMPONENTS the same facts as JSON, for the
release's bill of materials.
--crlf writes NOTICES with Windows' line ends.
"""

import fnmatch
import json
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

# A line of the trace: an object, an archive, or an archive's member, which
# GNU ld 2.40 names by its archive alone and wasm-ld as "lib.a(member.o)".
TRACED = re.compile(r"^(/.+?\.(?:a|o|obj))(?:\(.*\))?$")
COMMON_LICENSE = re.compile(r"/usr/share/common-licenses/([A-Za-z0-9.+_-]*[A-Za-z0-9+])")


def fail(message):
    sys.exit(f"notices.py: {message}")


def inputs(trace, own):
    """The files the link took from outside the project, by their real paths."""
    found = {match.group(1) for match in map(TRACED.match, trace.splitlines()) if match}
    real = {os.path.realpath(path) for path in found}
    return sorted(path for path in real if not any(path == mine or path.startswith(mine + os.sep) for mine in own))


def owner(path):
    """The Debian package that owns `path`: merged /usr knows some files by
    their /lib name."""
    candidates = [path]
    if path.startswith("/usr/lib/"):
        candidates.append(path.removeprefix("/usr"))
    for candidate in candidates:
        done = subprocess.run(["dpkg-query", "--search", candidate], capture_output=True, text=True)
        for line in done.stdout.splitlines():
            package, _, owned = line.partition(": ")
            if owned == candidate and "," not in package:
                return package
    fail(f"no Debian package owns {path}, which the link took, so it cannot be named")


def query(package, field):
    return (
        subprocess.run(
            ["dpkg-query", "--show", f"--showformat=${{{field}}}\n", package],
            check=True,
            capture_output=True,
            text=True,
        )
        .stdout.partition("\n")[0]
        .strip()
    )


class Row:
    """A row of the table: a project, the Debian sources and files it is
    known by, where its version comes from, and its licence."""

    def __init__(self, line):
        self.project, self.source, files, self.version, self.license = line.split(None, 4)
        self.files = files.split(",")

    def takes(self, source, path):
        return fnmatch.fnmatchcase(source, self.source) and any(
            fnmatch.fnmatchcase(os.path.basename(path), pattern) for pattern in self.files
        )


def table_rows(table):
    return [Row(line) for line in Path(table).read_text().splitlines() if line.strip() and not line.startswith("#")]


BUILT_USING = re.compile(r"([^\s,(]+) \(= ([^)]+)\)")


def debian_source(package, rows):
    """The Debian source package, and its version, that `package`'s files
    were built from. A cross toolchain's package is built from sources that
    its Built-Using names: the one the table knows, or, where it knows
    several (cross-toolchain-base builds glibc with gcc), the source of the
    host's package of the same name without its -ARCH-cross."""
    built = BUILT_USING.findall(query(package, "Built-Using"))
    if not built:
        return query(package, "source:Package"), query(package, "source:Version")
    known = [(name, version) for name, version in built if any(fnmatch.fnmatchcase(name, r.source) for r in rows)]
    if len(known) > 1:
        native = re.sub(r"-[a-z0-9]+-cross$", "", package.split(":")[0])
        if native != package.split(":")[0]:
            source = query(native, "source:Package")
            known = [(name, version) for name, version in known if name == source]
    if len(known) != 1:
        fail(
            f"{package} is built from {', '.join(map(' '.join, built))}, of which packaging/embedded_licenses "
            "does not tell which one its files are"
        )
    return known[0]


def upstream_version(debian_version):
    """The upstream part of a Debian version: 3.1.6 of 1:3.1.6~dfsg-5."""
    return re.split(r"[~+]dfsg|-[^-]*$", debian_version.partition(":")[2] or debian_version)[0]


def project_version(row, source_version):
    if row.version == "debian":
        return source_version
    if row.version == "upstream":
        return upstream_version(source_version)
    found = re.search(r"\b\d+(?:\.\d+)+\b", Path(row.version).read_text())
    if not found:
        fail(f"{row.version} gives no version of {row.project}")
    return found.group(0)


def components(files, rows):
    """Each upstream project the files come from, with its version, licence,
    Debian source, binary packages, files and copyright files."""
    found = {}
    for path in files:
        package = owner(path)
        source, source_version = debian_source(package, rows)
        row = next((row for row in rows if row.takes(source, path)), None)
        if row is None:
            fail(
                f"the link took {path} from the source package {source}, "
                f"whose project packaging/embedded_licenses does not name: add it there"
            )
        version = project_version(row, source_version)
        entry = found.setdefault(
            row.project,
            {
                "name": row.project,
                "version": version,
                "license": row.license,
                "debian": {"source": source, "version": source_version},
                "packages": {},
                "files": [],
            },
        )
        if (entry["version"], entry["debian"]["source"]) != (version, source):
            fail(
                f"{row.project} is linked at two versions, {entry['version']} of {entry['debian']['source']} "
                f"and {version} of {source}"
            )
        entry["packages"][package] = query(package, "Version")
        entry["files"].append(path)
    for entry in found.values():
        copyrights = []
        for name in (package.split(":")[0] for package in entry["packages"]):
            text = Path(f"/usr/share/doc/{name}/copyright")
            if not text.is_file():
                fail(f"{name} has no {text}")
            if str(text.resolve()) not in copyrights:
                copyrights.append(str(text.resolve()))
        entry["copyrights"] = copyrights
        entry["packages"] = [f"{package} {version}" for package, version in sorted(entry["packages"].items())]
    return sorted(found.values(), key=lambda entry: entry["name"])


def notices(program, version, contact, found):
    """The notices' text: what is in the program, then each copyright file
    and each licence text it refers to, once."""
    rule = "=" * 78
    lines = [
        *textwrap.wrap(
            f"{program} {version} holds, besides its own code (MIT; see its LICENSE), code of the "
            "projects below, linked into it statically. Each is named with its version, its licence, "
            "the Debian source package it was built from and the Debian packages and files that the link "
            "took; then follow those packages' copyright files and the licence texts they refer to.",
            78,
        ),
        "",
    ]
    for entry in found:
        lines += [
            f"- {entry['name']} {entry['version']}: {entry['license']}",
            f"    Debian source {entry['debian']['source']} {entry['debian']['version']}",
            *(f"    Debian package {package}" for package in entry["packages"]),
            *(f"    {path}" for path in entry["files"]),
        ]
    lgpl = [entry for entry in found if "LGPL" in entry["license"]]
    if lgpl:
        names = ", ".join(f"{entry['name']} {entry['version']}" for entry in lgpl)
        lines += [
            "",
            *textwrap.wrap(
                f"Under the GNU Lesser General Public License, section 6: this program is linked "
                f"statically with {names}. The source of the program itself is published with each "
                f"release (kestrane-{version}.tar.gz); the README's section on relinking says how to relink "
                "it from there with another build of those libraries. For at least three years after we "
                f"last distribute this program, the Kestrane developers will give anyone who writes to "
                f"{contact} for it the complete corresponding source of those libraries, for no more than the cost "
                "of physically making the copy. It is Debian's source package of each, at the version "
                "named:",
                78,
            ),
            *(f"    {entry['debian']['source']} {entry['debian']['version']}" for entry in lgpl),
        ]
    # Emscripten's one copyright file covers all its libraries: each file once
    covers = {}
    for entry in found:
        for path in entry["copyrights"]:
            covers.setdefault(path, []).append(f"{entry['name']} {entry['version']}")
    referred = []
    for path, names in covers.items():
        copyright_text = Path(path).read_text(errors="replace")
        lines += [
            "",
            rule,
            *textwrap.wrap(f"{', '.join(names)}: {path}", 78, break_long_words=False, break_on_hyphens=False),
            rule,
            "",
            copyright_text.rstrip("\n"),
        ]
        for name in COMMON_LICENSE.findall(copyright_text):
            text = Path("/usr/share/common-licenses", name)
            if text.is_file() and text.resolve() not in referred:
                referred.append(text.resolve())
    for text in referred:
        lines += ["", rule, f"The licence text {text}", rule, "", text.read_text().rstrip("\n")]
    return "\n".join(lines) + "\n"


def main():
    args = sys.argv[1:]
    crlf = args[:1] == ["--crlf"]
    if crlf:
        args = args[1:]
    if len(args) < 7:
        sys.exit(__doc__)
    trace_file, table, program, version, contact, notices_file, components_file, *own = args
    own = [os.path.realpath(path) for path in own]
    found = components(inputs(Path(trace_file).read_text(errors="replace"), own), table_rows(table))
    Path(notices_file).write_bytes(
        notices(program, version, contact, found).replace("\n", "\r\n" if crlf else "\n").encode()
    )
    Path(components_file).write_text(
        json.dumps(
            [
                {key: entry[key] for key in ("name", "version", "license", "debian", "packages", "files")}
                for entry in found
            ],
            indent=2,
        )
        + "\n"
    )


if __name__ == "__main__":
    main()
