# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""The menu entry as a desktop reads and runs it: its Exec read as the
Desktop Entry Specification says, and its launcher played on a terminal of
its own, where the verdict must stay until a key."""

import datetime
import os
import re
import select
import shlex
import shutil
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from game_text import LOSS, PROMPT, WIN

LAUNCHER = "libexec/kestrane/play-in-terminal"
# what AppStream's validator asks for that only a home page can give
AWAITING_A_HOME_PAGE = {"url-homepage-missing"}


def desktop_command(entry):
    """The arguments of a desktop entry's Exec: first the value's string
    escapes, then its quoting, in which a backslash takes the next character
    as it is, and then `%%` for a percent sign."""
    value = re.search(r"^Exec=(.*)$", entry, re.M).group(1)
    value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]), value)
    args, word, quoted, at = [], None, False, 0
    while at < len(value):
        char = value[at]
        if quoted and char == "\\":
            at += 1
            word += value[at]
        elif char == '"':
            quoted, word = not quoted, word or ""
        elif char == " " and not quoted:
            if word is not None:
                args.append(word)
            word = None
        else:
            word = (word or "") + char
        at += 1
    return [arg.replace("%%", "%") for arg in args + ([word] if word is not None else [])]


def play_on_a_terminal(test, command, status=0, env=None):
    """Runs `command` on a terminal of its own, answers the prompt, and
    checks that a verdict is shown, that the terminal stays open on it until
    a key is pressed, and that the command then exits with `status`."""
    pid, terminal = os.forkpty()
    if pid == 0:
        try:
            os.execve(command[0], command, {**os.environ, **(env or {})})
        finally:
            os._exit(127)
    shown, done = b"", 0

    def read_until(text, seconds=60):
        nonlocal shown
        while text not in shown:
            ready, _, _ = select.select([terminal], [], [], seconds)
            test.assertTrue(ready, f"no {text!r} on the terminal, which shows:\n{shown.decode(errors='replace')}")
            shown += os.read(terminal, 4096)

    try:
        read_until(PROMPT)
        os.write(terminal, b"3\n")
        read_until(b"Press any key")
        verdicts = [game.rstrip(b"\n").rsplit(b"\n", 1)[1] for game in (WIN, LOSS)]
        test.assertTrue(any(verdict in shown for verdict in verdicts), f"no verdict:\n{shown.decode(errors='replace')}")
        time.sleep(0.5)
        done, code = os.waitpid(pid, os.WNOHANG)
        test.assertEqual(done, 0, "the terminal closed without a key")
        os.write(terminal, b"x")
        for _ in range(100):
            done, code = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.1)
        test.assertEqual(
            (done, os.waitstatus_to_exitcode(code)), (pid, status), "no exit, or not the game's, after a key"
        )
    finally:
        os.close(terminal)
        if not done:
            os.kill(pid, 9)
            os.waitpid(pid, 0)


def assert_entry_plays(test, root, prefix, program, emulator=()):
    """The menu entry installed under `prefix` in the tree `root` ("/" for
    an install in place) names the launcher by its full path once installed,
    and that launcher plays `program` on a terminal. A cross build's program
    runs through `emulator`, from a copy of the launcher beside a stand-in
    for the game that starts it so."""
    installed = Path(root, prefix.lstrip("/"))
    command = desktop_command((installed / "share/applications/kestrane.desktop").read_text())
    test.assertEqual(command, [f"{prefix}/{LAUNCHER}"], "the entry does not start the installed launcher")
    launcher = installed / LAUNCHER
    if not emulator:
        play_on_a_terminal(test, [str(launcher)])
        return
    with tempfile.TemporaryDirectory() as copy:
        copied = Path(copy, LAUNCHER)
        copied.parent.mkdir(parents=True)
        shutil.copy(launcher, copied)
        stand_in = Path(copy, Path(program).relative_to(installed))
        stand_in.parent.mkdir(parents=True, exist_ok=True)
        stand_in.write_text(f"#!/bin/sh\nexec {shlex.join([*emulator, str(program)])}\n")
        stand_in.chmod(0o755)
        play_on_a_terminal(test, [str(copied)])


def assert_desktop_files(test, root, program, emulator=()):
    """The menu entry, its icon and AppStream's metadata, as a package
    installs them under /usr in the tree `root`, whose game is `program`
    there: each passes its validator, and the entry plays."""
    entry = Path(root, "usr/share/applications/kestrane.desktop")
    checked = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    test.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""), "desktop-file-validate")
    metainfo = Path(root, "usr/share/metainfo/invalid.kestrane.kestrane.metainfo.xml")
    checked = subprocess.run(
        ["appstreamcli", "validate", "--pedantic", "--no-net", str(metainfo)], capture_output=True, text=True
    )
    found = set(re.findall(r"^[EWP]: \S+: (\S+)", checked.stdout, re.M))
    test.assertEqual(found - AWAITING_A_HOME_PAGE, set(), checked.stdout)
    # every release of the changelog, newest first, as software centres list them
    releases = [(r.get("version"), r.get("date")) for r in ElementTree.parse(metainfo).iter("release")]
    test.assertEqual(releases, changelog_releases())
    assert_entry_plays(test, root, "/usr", program, emulator)


def changelog_releases():
    """Each entry of the changelog, newest first: its version and its date."""
    text = (Path(__file__).resolve().parent.parent / "packaging/debian/changelog").read_text()
    versions = re.findall(r"^kestrane \(([^)]+)\)", text, re.M)
    days = [
        datetime.datetime.strptime(day, "%d %b %Y").date().isoformat()
        for day in re.findall(r"^ -- .*?, (\d+ \w+ \d{4}) ", text, re.M)
    ]
    return list(zip(versions, days))
