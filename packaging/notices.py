#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Names what a program embeds from elsewhere, from the linker's own trace.

Usage: notices.py [--crlf] TRACE LICENSES PROGRAM VERSION CONTACT NOTICES COMPONENTS [OWN_DIR...]

TRACE is what the linker printed of the files it took (--trace, of GNU ld
or wasm-ld), which link_trace.py, the link's launcher, keeps; every
archive and object file in it that lies outside OWN_DIR (the
project's source and build trees) is mapped to the Debian package that owns
it, and through that to its source package, its version and its copyright
file. LICENSES says the SPDX expression of each source package; one that it
does not name stops the build, so that no library goes unnamed. CONTACT is
who answers the written offer of an LGPL library's source. NOTICES gets
the copyright files, and the licence texts they refer to, as they are;
COMPONENTS the same facts as JSON, for the release's bill of materials.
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
    return subprocess.run(
        ["dpkg-query", "--show", f"--showformat=${{{field}}}", package], check=True, capture_output=True, text=True
    ).stdout.strip()


def licenses(table):
    rows = []
    for line in Path(table).read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            pattern, expression = line.split(None, 1)
            rows.append((pattern, expression.strip()))
    return rows


def components(files, table):
    """Each source package the files come from, with its version, licence,
    binary packages, files and copyright file."""
    found = {}
    for path in files:
        package = owner(path)
        source = query(package, "source:Package")
        # the binary package's version: a cross toolchain's source package
        # (cross-toolchain-base 66) has a version of its own
        version = query(package, "Version")
        source_version = query(package, "source:Version")
        entry = found.setdefault(
            source, {"name": source, "version": version, "packages": {}, "files": [], "source": source_version}
        )
        if entry["source"] != source_version:
            fail(f"{source} is linked at two versions, {entry['source']} and {source_version}")
        entry["packages"][package] = version
        entry["files"].append(path)
    for entry in found.values():
        expression = next(
            (expression for pattern, expression in table if fnmatch.fnmatchcase(entry["name"], pattern)), None
        )
        if expression is None:
            fail(
                f"the link took {', '.join(entry['files'])} from the source package {entry['name']}, "
                f"whose licence packaging/embedded_licenses does not name: add it there"
            )
        entry["license"] = expression
        names = [package.split(":")[0] for package in entry["packages"]]
        copyrights = []
        for name in names:
            text = Path(f"/usr/share/doc/{name}/copyright")
            if not text.is_file():
                fail(f"{name} has no {text}")
            if text.resolve() not in copyrights:
                copyrights.append(text.resolve())
        entry["copyrights"] = [str(path) for path in copyrights]
        entry["packages"] = [f"{package} {version}" for package, version in sorted(entry["packages"].items())]
    return sorted(found.values(), key=lambda entry: entry["name"])


def notices(program, version, contact, found):
    """The notices' text: what is in the program, then each copyright file
    and each licence text it refers to, once."""
    rule = "=" * 78
    lines = [
        *textwrap.wrap(
            f"{program} {version} holds, besides its own code (MIT; see its LICENSE), code of the "
            "components below, linked into it statically. Each is named with the Debian source package "
            "it was built from, that package's licence, and the Debian packages and files that the link "
            "took, followed by the package's own copyright file and the licence texts that file refers "
            "to.",
            78,
        ),
        "",
    ]
    for entry in found:
        lines += [
            f"- {entry['name']} {entry['version']}: {entry['license']}",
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
            *(f"    {entry['name']} {entry['source']}" for entry in lgpl),
        ]
    referred = []
    for entry in found:
        for path in entry["copyrights"]:
            copyright_text = Path(path).read_text(errors="replace")
            lines += ["", rule, f"{entry['name']} {entry['version']}: {path}", rule, "", copyright_text.rstrip("\n")]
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
    found = components(inputs(Path(trace_file).read_text(errors="replace"), own), licenses(table))
    Path(notices_file).write_bytes(
        notices(program, version, contact, found).replace("\n", "\r\n" if crlf else "\n").encode()
    )
    Path(components_file).write_text(
        json.dumps(
            [{key: entry[key] for key in ("name", "version", "license", "packages", "files")} for entry in found],
            indent=2,
        )
        + "\n"
    )


if __name__ == "__main__":
    main()
