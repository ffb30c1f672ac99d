# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""Wine as the Windows installer's checks drive it: a prefix of their own,
whose programs they start and wait for."""

import os
import re
import shlex
import subprocess
import tempfile
from pathlib import Path


class Wine:
    """A Wine prefix of the test's own, with no display and no helpers to
    download; `windows(path)` names a file of this machine as Wine does."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.prefix = Path(self.dir.name) / "prefix"
        runtime = Path(self.dir.name) / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(
            WINEPREFIX=str(self.prefix),
            WINEDEBUG="-all",
            XDG_RUNTIME_DIR=str(runtime),
            # winemenubuilder would copy the Start-menu entry into this
            # machine's own menu, from a process still running as the
            # registry is read
            WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=",
        )

    def __call__(self, *command):
        # Wine writes in the console's code page, not UTF-8: a path with an
        # accent, such as the installer's source in the registry, is no UTF-8
        def wine():
            return subprocess.run(
                ["wine", *command],
                env=self.env,
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
                errors="replace",
                timeout=300,
            )

        done = wine()
        if done.returncode and "ShellExecuteEx failed: Internal error" in done.stdout + done.stderr:
            # Wine, on a loaded machine, at times fails to start a program at
            # all (seen once in CI, for msiexec); that says nothing of the
            # program, so it is started once more, when the prefix is idle
            self.settle()
            done = wine()
        if done.returncode:
            # reg, for one, says what it could not find on standard output
            raise AssertionError(f"wine {shlex.join(command)} exited {done.returncode}: {done.stdout}{done.stderr}")
        return done.stdout.replace("\r\n", "\n")

    def settle(self):
        """Waits until every process of the prefix has ended: an installer's
        actions, and the set-up's, go on in processes of their own."""
        subprocess.run(["wineserver", "--wait"], env=self.env, capture_output=True, timeout=300)

    def msiexec(self, action, package):
        """Installs (/i) or removes (/x) a package, with no user interface,
        and returns once all it started has ended."""
        self("msiexec", action, self.windows(package), "/qn")
        self.settle()

    def installed(self, name):
        """What Installed apps lists of `name`, from the registry it reads:
        the product code and the values it shows, or None when it lists
        none; more than one entry is a fault."""
        listing = self("reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall", "/s")
        entries = {}
        for block in listing.split("\n\n"):
            key, _, body = block.strip().partition("\n")
            values = dict(re.findall(r"^ +(\w+) +REG_\w+ *(.*)$", body, re.M))
            if values.get("DisplayName") == name:
                entries[key.rpartition("\\")[2]] = values
        if not entries:
            return None
        if len(entries) != 1:
            raise AssertionError(f"Installed apps lists {name} {len(entries)} times")
        return entries.popitem()

    @staticmethod
    def windows(path):
        return "Z:" + str(path).replace("/", "\\")

    def drive(self, path):
        """The file of C:\\PATH on this machine."""
        return self.prefix / "drive_c" / path

    def __enter__(self):
        # the prefix made whole, and its set-up ended, before anything is
        # installed into it: the set-up writes the registry too
        self("wineboot", "--init")
        self.settle()
        return self

    def __exit__(self, *_):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        self.dir.cleanup()
