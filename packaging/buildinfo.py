#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Writes the release's build-info, in the spirit of Debian's .buildinfo:
which commit, on which Debian, with which Debian packages, each at its
version and for its architecture, so that a stranger can set up the same
machine (Debian's snapshot archive serves every version) and rebuild the
release to the same bytes.

Usage: buildinfo.py OUTPUT VERSION COMMIT TRACE... < PACKAGES

PACKAGES are the packages that the release's tools come from, one a line
(tools/provide.sh's packages of the release job), of which those not
installed (a tool had from elsewhere) are left out; each TRACE is what a
link took (kestrane.trace), whose files' packages are added. The list is
those and every package that they depend on, as installed here, each once,
in order. The same machine gives the same bytes.
"""

import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from notices import inputs, owner  # noqa: E402


def installed():
    """Every installed package, by name:architecture, with its version and
    its dependencies, and what each virtual package name is provided by."""
    shown = subprocess.run(
        ["dpkg-query", "--show", "--showformat=${db:Status-Abbrev}\t${Package}\t${Architecture}\t${Version}\t"
         "${Pre-Depends}, ${Depends}\t${Provides}\n"],
        check=True, capture_output=True, text=True,
    ).stdout  # fmt: skip
    packages, provided = {}, {}
    for line in shown.splitlines():
        status, name, architecture, version, depends, provides = line.split("\t")
        if not status.startswith("ii"):
            continue
        packages[f"{name}:{architecture}"] = (version, depends)
        for virtual in re.findall(r"([^\s,(]+)", re.sub(r"\([^)]*\)", "", provides)):
            provided.setdefault(virtual, []).append(f"{name}:{architecture}")
    return packages, provided


def resolve(name, architecture, packages, provided):
    """The installed package that a dependency `name` of a package of
    `architecture` means: its own architecture's, an "all" one, the native
    one, or a provider of that name."""
    if ":" in name:
        name, _, wanted = name.partition(":")
        if wanted != "any":
            return f"{name}:{wanted}" if f"{name}:{wanted}" in packages else None
    for key in (f"{name}:{architecture}", f"{name}:all", *sorted(k for k in packages if k.startswith(f"{name}:"))):
        if key in packages:
            return key
    return next(iter(sorted(provided.get(name, []))), None)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    output, version, commit, traces = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    packages, provided = installed()
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip()
    wanted = {line.strip() for line in sys.stdin if line.strip()}
    root = Path(__file__).resolve().parent.parent
    for trace in traces:
        for path in inputs(Path(trace).read_text(), [str(root), str(Path(trace).resolve().parent)]):
            wanted.add(owner(path))
    # a tool that this machine has from elsewhere than Debian is no package
    todo = [key for key in (resolve(name, native, packages, provided) for name in sorted(wanted)) if key]
    found = set()
    while todo:
        key = todo.pop()
        if key in found:
            continue
        found.add(key)
        architecture = key.partition(":")[2]
        for alternatives in packages[key][1].split(","):
            for alternative in alternatives.split("|"):
                name = alternative.strip().split(" ")[0]
                if not name:
                    continue
                resolved = resolve(name, architecture if architecture != "all" else native, packages, provided)
                if resolved:
                    todo.append(resolved)
                    break
    release = dict(line.split("=", 1) for line in Path("/etc/os-release").read_text().splitlines() if "=" in line)
    lines = [
        "Format: 1.0",
        "Source: kestrane",
        f"Version: {version}",
        f"Commit: {commit}",
        f"Build-Origin: {release.get('ID', '').strip(chr(34)).capitalize()}",
        f"Build-Distribution: {release.get('PRETTY_NAME', '').strip(chr(34))}",
        f"Build-Architecture: {native}",
        "Installed-Build-Depends:",
    ]
    entries = sorted(f"{key} (= {packages[key][0]})" for key in found)
    lines += [f" {entry}," for entry in entries[:-1]] + [f" {entries[-1]}"]
    Path(output).write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
