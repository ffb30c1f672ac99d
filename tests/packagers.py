#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""What a distribution's packager does with a signed release: Debian's uscan
with the project's watch file, and Arch's makepkg and pacman with the
release's PKGBUILD.

Usage: packagers.py RELEASE_DIR SIGNING_KEY

RELEASE_DIR holds a release whose source tarball is signed (its .asc) by
the key in SIGNING_KEY, an armoured export. The release is served on a
loopback address, at the place of the releases' address in the watch file
and the PKGBUILD, beside a copy whose tarball is one byte off and one whose
tarball is signed by another key.
"""

import functools
import hashlib
import http.server
import os
import pwd
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import unittest
from pathlib import Path, PurePosixPath

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
from desktop_entry import assert_desktop_files  # noqa: E402
from packages import DESKTOP_FILES  # noqa: E402

RELEASES = "https://kestrane.invalid/releases/"
# what the Arch package installs: the desktop's files, as the .deb and the
# .rpm have them, and the program, its manual page and its documents
ARCH_FILES = DESKTOP_FILES | {
    "usr/bin/kestrane",
    "usr/share/doc/kestrane/LICENSE",
    "usr/share/doc/kestrane/README.md",
    "usr/share/licenses/kestrane/LICENSE",
    "usr/share/man/man6/kestrane.6.gz",
}
RELEASE = None
KEY = None


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """An HTTP server of `folder` on a loopback port, in a thread: its URL."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=str(folder)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def said(done):
    """The end of what a run printed, where its tools say why they stopped."""
    return (done.stdout + done.stderr)[-4000:]


def with_folders(files):
    """The files and each folder they are in, as pacman lists a package's
    own, a folder with its slash."""
    return set(files) | {f"{folder}/" for name in files for folder in PurePosixPath(name).parents if folder.name}


def tarball():
    """The release's source tarball, kestrane-VERSION.tar.gz."""
    return next(path for path in RELEASE.iterdir() if re.fullmatch(r"kestrane-[0-9.]+\.tar\.gz", path.name))


class Packagers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp())
        cls.scratch.chmod(0o755)  # for the builder, who is not root
        # a copy of the release whose tarball has one byte changed, and the
        # genuine signature
        cls.changed = cls.scratch / "changed"
        cls.changed.mkdir()
        cls.source = tarball()
        data = bytearray(cls.source.read_bytes())
        data[len(data) // 2] ^= 1
        (cls.changed / cls.source.name).write_bytes(data)
        shutil.copy(f"{cls.source}.asc", cls.changed)
        # and one whose tarball is the release's, signed by a key that KEYS
        # does not hold
        cls.other = cls.scratch / "other"
        cls.other.mkdir()
        shutil.copy(cls.source, cls.other)
        with tempfile.TemporaryDirectory() as home:
            other = dict(os.environ, GNUPGHOME=home)
            for command in (
                ["--quick-generate-key", "Not the release key <other@kestrane.invalid>", "ed25519", "sign", "never"],
                ["--detach-sign", "--armor", "--output", str(cls.other / f"{cls.source.name}.asc"), str(cls.source)],
            ):
                subprocess.run(
                    ["gpg", "--batch", "--passphrase", "", *command], env=other, check=True, capture_output=True
                )
            subprocess.run(["gpgconf", "--kill", "all"], env=other, capture_output=True)
        cls.servers = {}
        for name, folder in (("release", RELEASE), ("changed", cls.changed), ("other", cls.other)):
            server, url = serve(folder)
            cls.servers[name] = url
            cls.servers[name + "-folder"] = folder
            cls.addClassCleanup(server.server_close)
            cls.addClassCleanup(server.shutdown)
        cls.addClassCleanup(shutil.rmtree, cls.scratch)
        cls.version = re.match(r"kestrane-(.+)\.tar\.gz$", cls.source.name).group(1)
        # the commit's time, which the tarball gives every file
        with tarfile.open(cls.source) as archive:
            cls.epoch = str(archive.next().mtime)

    def workdir(self, name):
        folder = self.scratch / name
        folder.mkdir()
        return folder

    # Debian

    def uscan(self, served):
        """uscan in a Debian source tree of an older version, with the
        project's watch file pointed at `served`: its run and its folder."""
        where = self.workdir(f"uscan-{served}")
        debian = where / "kestrane-0.9" / "debian"
        (debian / "upstream").mkdir(parents=True)
        (debian / "changelog").write_text(
            "kestrane (0.9-1) unstable; urgency=medium\n\n  * An older version.\n\n"
            " -- Packager <packager@example.invalid>  Wed, 16 Dec 2026 12:00:00 +0000\n"
        )
        watch = (ROOT / "packaging/debian/watch").read_text()
        self.assertIn(RELEASES, watch)
        (debian / "watch").write_text(watch.replace(RELEASES, self.servers[served]))
        shutil.copy(KEY, debian / "upstream/signing-key.asc")
        done = subprocess.run(
            ["uscan", "--no-conf", "--verbose", "--destdir", str(where)],
            cwd=debian.parent,
            capture_output=True,
            text=True,
            timeout=300,
        )
        return done, where

    def test_uscan_downloads_the_newest_tarball_and_checks_its_signature(self):
        done, where = self.uscan("release")
        self.assertEqual(done.returncode, 0, said(done))
        # uscan's own line: it checks with gpgv on Debian 12 and sopv on
        # Debian 13, whose words for a good signature differ
        self.assertTrue("Verifying OpenPGP signature" in done.stdout, said(done))
        orig = where / f"kestrane_{self.version}.orig.tar.gz"
        self.assertEqual(orig.read_bytes(), self.source.read_bytes())
        self.assertTrue((where / f"kestrane_{self.version}.orig.tar.gz.asc").exists())

    # Arch

    def as_builder(self, command, folder, **settings):
        """`command` in `folder` as a user who is not root, as makepkg
        insists, with a home and a keyring of its own that holds the
        release key."""
        home = Path(tempfile.mkdtemp(dir=self.scratch))
        (home / "gnupg").mkdir(mode=0o700)
        # where the builder can read it, as it may not read the caller's folders
        key = shutil.copy(KEY, home / "release-key.asc")
        environment = dict(os.environ, HOME=str(home), GNUPGHOME=str(home / "gnupg"), **settings)
        prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for mine in (home, folder):
                subprocess.run(["chown", "-R", f"{nobody.pw_uid}:{nobody.pw_gid}", str(mine)], check=True)
            prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
        imported = subprocess.run(
            [*prefix, "gpg", "--batch", "--import", str(key)], env=environment, capture_output=True, text=True
        )
        self.assertEqual(imported.returncode, 0, said(imported))
        try:
            return subprocess.run(
                [*prefix, *command], cwd=folder, env=environment, capture_output=True, text=True, timeout=600
            )
        finally:
            subprocess.run([*prefix, "gpgconf", "--kill", "all"], env=environment, capture_output=True)

    def makepkg(self, folder, served="release", umask="022", zone="UTC"):
        """makepkg on the release's PKGBUILD in `folder`, with the source
        from `served` (whose signature's sum it takes where the signature
        is not the release's): its run and the package it made."""
        pkgbuild = (RELEASE / "PKGBUILD").read_text()
        self.assertIn(RELEASES, pkgbuild)
        signature = Path(self.servers[served + "-folder"], f"{self.source.name}.asc")
        pkgbuild = pkgbuild.replace(sha256(Path(f"{self.source}.asc")), sha256(signature))
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "PKGBUILD").write_text(pkgbuild.replace(RELEASES, self.servers[served]))
        # Debian's pacman has no package database to check the build's needs against
        done = self.as_builder(
            ["sh", "-c", f"umask {umask} && exec makepkg --nodeps --noconfirm"],
            folder,
            SOURCE_DATE_EPOCH=self.epoch,
            TZ=zone,
        )
        # the game's package, and not a kestrane-debug one where makepkg.conf asks for that
        return done, next(folder.glob(f"kestrane-{self.version}-*.pkg.tar.*"), None)

    def test_release_s_pkgbuild_names_its_sums_and_its_keys(self):
        pkgbuild = (RELEASE / "PKGBUILD").read_text()
        sums = re.search(r"^sha256sums=\((.*)\)$", pkgbuild, re.M).group(1)
        self.assertEqual(sums, f"'{sha256(self.source)}' '{sha256(Path(f'{self.source}.asc'))}'")
        fingerprint = re.search(
            r"^fpr:+([0-9A-F]{40}):",
            subprocess.run(
                ["gpg", "--with-colons", "--show-keys", str(KEY)], check=True, capture_output=True, text=True
            ).stdout,
            re.M,
        ).group(1)
        self.assertIn(f"'{fingerprint}'", re.search(r"^validpgpkeys=\((.*)\)$", pkgbuild, re.M).group(1))
        self.assertIn(f"pkgver={self.version}\n", pkgbuild)

    def pacman(self, root, *args):
        # pacman works only as root; a user namespace makes one
        prefix = [] if os.geteuid() == 0 else ["unshare", "--map-root-user"]
        # Debian's pacman.conf has CheckSpace, which finds no mount point
        # for the root in a chroot, as CI's machines are
        config = self.scratch / "pacman.conf"
        config.write_text("[options]\nArchitecture = auto\n")
        return subprocess.run(
            [
                *prefix,
                "pacman",
                "--config",
                str(config),
                "--root",
                str(root),
                "--dbpath",
                str(root / "var/lib/pacman"),
                "--noconfirm",
                *args,
            ],
            capture_output=True,
            text=True,
        )

    def test_makepkg_builds_a_package_that_installs_plays_and_is_removed(self):
        done, package = self.makepkg(self.workdir("makepkg"))
        self.assertIsNotNone(package, said(done))
        self.assertTrue(f"{self.source.name} ... Passed" in done.stdout + done.stderr, said(done))
        root = self.workdir("root")
        (root / "var/lib/pacman").mkdir(parents=True)
        # the root is empty, so its glibc and gcc-libs are not there either
        installed = self.pacman(root, "--upgrade", "--nodeps", "--nodeps", str(package))
        self.assertEqual(installed.returncode, 0, said(installed))
        self.assertEqual(
            set(self.pacman(root, "--query", "--list", "--quiet", "kestrane").stdout.split()) - {"/"},
            {f"{root}/{path}" for path in with_folders(ARCH_FILES)},
        )
        checked = self.pacman(root, "--query", "--check", "--check", "kestrane")
        self.assertEqual(checked.returncode, 0, said(checked))
        program = root / "usr/bin/kestrane"
        game = subprocess.run(
            [sys.executable, str(HERE / "e2e.py"), "--", str(program)], capture_output=True, text=True, timeout=600
        )
        self.assertEqual(game.returncode, 0, said(game))
        assert_desktop_files(self, root, program)
        removed = self.pacman(root, "--remove", "kestrane")
        self.assertEqual(removed.returncode, 0, said(removed))
        self.assertEqual([path for path in (root / "usr").rglob("*") if not path.is_dir()], [])

    def test_makepkg_makes_the_same_package_twice(self):
        # in the same folder, as Arch's rebuilders do: .BUILDINFO records it
        folder = self.workdir("twice") / "build"
        made = []
        for umask, zone in (("022", "UTC"), ("002", "Pacific/Kiritimati")):
            if folder.exists():
                shutil.rmtree(folder)
            done, package = self.makepkg(folder, umask=umask, zone=zone)
            self.assertIsNotNone(package, said(done))
            made.append(hashlib.sha256(package.read_bytes()).hexdigest())
        self.assertEqual(made[0], made[1], "two builds of one release differ")

    # both

    def test_a_tarball_one_byte_off_is_refused(self):
        done, where = self.uscan("changed")
        self.assertNotEqual(done.returncode, 0, "uscan took it")
        # it stopped at the signature: the orig tarball is made after it holds
        self.assertTrue("Verifying OpenPGP signature" in done.stdout, said(done))
        self.assertFalse("mk-origtargz" in done.stdout, said(done))
        self.assertFalse((where / f"kestrane_{self.version}.orig.tar.gz").exists(), "uscan made it the orig tarball")
        done, package = self.makepkg(self.workdir("makepkg-changed"), "changed")
        self.assertIsNone(package, "makepkg made a package of it")
        self.assertTrue(f"{self.source.name} ... FAILED" in done.stdout + done.stderr, said(done))

    def test_makepkg_refuses_a_tarball_signed_by_another_key(self):
        done, package = self.makepkg(self.workdir("makepkg-other"), "other")
        self.assertIsNone(package, "makepkg made a package of it")
        self.assertTrue(f"{self.source.name} ... FAILED" in done.stdout + done.stderr, said(done))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    RELEASE, KEY = Path(sys.argv.pop(1)).resolve(), Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
