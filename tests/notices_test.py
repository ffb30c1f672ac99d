#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
"""The notices follow the link: a small program linked statically through
the build's own launcher, with and without one more library, and what
notices.py makes of its trace.

Usage: notices_test.py CXX
"""

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
NOTICES = ROOT / "packaging/notices.py"
LINK_TRACE = ROOT / "packaging/link_trace.py"
LICENSES = ROOT / "packaging/embedded_licenses"
CXX = "c++"

PROGRAM = """#include <crypt.h>
#include <iostream>
int main(int argc, char **) {
#ifdef WITH_CRYPT
    if (argc > 5) std::cout << crypt("a", "ab");
#endif
    std::cout << argc << std::endl;
}
"""


def copyright_of(path):
    """The copyright file of the package that owns `path`."""
    package = subprocess.run(
        ["dpkg-query", "--search", path], check=True, capture_output=True, text=True
    ).stdout.partition(":")[0]
    return Path(f"/usr/share/doc/{package}/copyright").read_text(errors="replace").rstrip("\n")


class Notices(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.dir)])
        (self.dir / "program.cpp").write_text(PROGRAM)

    def link(self, *flags):
        """Links the program statically through the launcher; its trace."""
        trace, program = self.dir / "trace", self.dir / "program.o"
        subprocess.run([CXX, *flags, "-c", "-o", str(program), str(self.dir / "program.cpp")], check=True)
        subprocess.run(
            [
                sys.executable,
                str(LINK_TRACE),
                str(trace),
                "--",
                CXX,
                "-static",
                "-Wl,--trace",
                "-o",
                str(self.dir / "program"),
                str(program),
                *flags,
            ],
            check=True,
        )
        return trace

    def notices(self, trace, table=LICENSES, own=None):
        """notices.py on the trace, with the test's folder, or `own`, as the project's."""
        return subprocess.run(
            [
                sys.executable,
                str(NOTICES),
                str(trace),
                str(table),
                "program",
                "1.0",
                "Us <us@example.invalid>",
                str(self.dir / "NOTICES"),
                str(self.dir / "components.json"),
                str(own or self.dir),
            ],
            capture_output=True,
            text=True,
        )

    def named(self):
        return {entry["name"]: entry for entry in json.loads((self.dir / "components.json").read_text())}

    def test_names_the_c_and_cxx_runtimes_with_their_copyright(self):
        done = self.notices(self.link())
        self.assertEqual(done.returncode, 0, done.stderr)
        named = self.named()
        self.assertIn("glibc", named)
        self.assertEqual(named["gcc"]["debian"]["source"][:4], "gcc-", named)
        text = (self.dir / "NOTICES").read_text()
        self.assertTrue(copyright_of(named["glibc"]["files"][0]) in text, "no copyright file of glibc")
        self.assertTrue(
            Path("/usr/share/common-licenses/LGPL-2.1").read_text().rstrip("\n") in text, "no text of the LGPL 2.1"
        )
        self.assertIn("For at least three years after we last distribute this program", " ".join(text.split()))
        self.assertNotIn("libxcrypt", named)

    def test_a_library_added_to_the_link_is_named_or_stops_the_build(self):
        trace = self.link("-DWITH_CRYPT", "-lcrypt")
        done = self.notices(trace)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("libcrypt.a from the source package libxcrypt", done.stderr)

        table = self.dir / "licenses"
        table.write_text(LICENSES.read_text() + "libxcrypt  libxcrypt  *  debian  LGPL-2.1-or-later\n")
        done = self.notices(trace, table)
        self.assertEqual(done.returncode, 0, done.stderr)
        named = self.named()
        self.assertEqual(named["libxcrypt"]["license"], "LGPL-2.1-or-later")
        text = (self.dir / "NOTICES").read_text()
        self.assertRegex(text, rf"\n- libxcrypt {named['libxcrypt']['version']}: LGPL-2.1-or-later\n")
        self.assertTrue(copyright_of(named["libxcrypt"]["files"][0]) in text, "no copyright file of libxcrypt")

    def test_a_file_that_no_package_owns_stops_the_build(self):
        stray = self.dir / "elsewhere" / "libstray.a"
        stray.parent.mkdir()
        stray.write_bytes(b"!<arch>\n")
        trace = self.link()
        trace.write_text(trace.read_text() + f"{stray}\n")
        done = self.notices(trace, own=self.dir / "program.o")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(f"no Debian package owns {stray}", done.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        CXX = sys.argv.pop(1)
    unittest.main(verbosity=2)
