#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""Runs a command and watches it, and every process it starts, for a
secret, as another process of the same user could read it: in each one's
environment (/proc/PID/environ) and command line (/proc/PID/cmdline), every
few milliseconds until the command ends. This process is their subreaper,
so that one that leaves its parent (a daemon, an agent) stays in sight;
once the command has ended, each still running is named, and ended.

Usage: secrets_sampler.py SECRET_FILE REPORT -- COMMAND [ARG...]

SECRET_FILE holds the secret, so that it is in neither this process's
command line nor its environment. REPORT gets what was found, and is empty
when the secret was nowhere and nothing was left running. The exit status
is the command's.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

PR_SET_CHILD_SUBREAPER = 36


def parent(pid):
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return None
    return int(next(line.split()[1] for line in status.splitlines() if line.startswith("PPid:")))


def descendants(me):
    """Every process below this one, by its PID, with its command's name."""
    below, found = {}, {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        chain, at = [], int(entry.name)
        while at and at not in (me, 1) and at not in below:
            chain.append(at)
            at = parent(at)
        inside = at == me or below.get(at, False)
        for link in chain:
            below[link] = inside
    for pid, inside in below.items():
        if inside:
            try:
                found[pid] = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            except OSError:
                pass
    return found


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit(__doc__)
    secret, report, command = Path(sys.argv[1]).read_bytes(), Path(sys.argv[2]), sys.argv[4:]
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    me = os.getpid()
    child = subprocess.Popen(command)
    seen, found = set(), set()
    while child.poll() is None:
        for pid, name in descendants(me).items():
            seen.add(pid)
            for where in ("cmdline", "environ"):
                try:
                    text = Path(f"/proc/{pid}/{where}").read_bytes()
                except OSError:
                    continue
                if secret and secret in text:
                    found.add(f"the secret is in the {where} of {pid}, {name}")
        time.sleep(0.005)
    time.sleep(1)
    left = descendants(me)
    lines = sorted(found) + [f"{pid}, {name}, is still running" for pid, name in sorted(left.items())]
    for pid in left:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    report.write_text("".join(f"{line}\n" for line in lines))
    print(f"secrets_sampler.py: watched {len(seen)} processes; {len(lines)} findings", file=sys.stderr)
    sys.exit(child.returncode)


if __name__ == "__main__":
    main()
