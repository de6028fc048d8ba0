#!/usr/bin/env python3
"""The archive writer and reader on a small Linux library folder: a .so
link goes into a zip and a .tar.gz as a link (never a copy of the file),
the same bytes for the same files, and the archive check tells a link
from a copy in its place."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
from binary_check import Archive  # noqa: E402

LINKS = {"lib/libX.so": "libX.so.1", "lib/libX.so.1": "libX.so.1.0.0"}


def stage(root, links):
    """root/pkg/lib/libX.so.1.0.0 and the two names, as links or copies."""
    lib = os.path.join(root, "pkg", "lib")
    os.makedirs(lib)
    with open(os.path.join(lib, "libX.so.1.0.0"), "wb") as f:
        f.write(b"\x7fELF library bytes")
    for name, target in LINKS.items():
        path = os.path.join(root, "pkg", name)
        if links:
            os.symlink(target, path)
        else:
            with open(path, "wb") as f:
                f.write(b"\x7fELF library bytes")


def make(output, root):
    subprocess.run([sys.executable, os.path.join(TOOLS, "make_zip.py"), "--epoch", "1700000000", output, root, "pkg"],
                   check=True)


def check(archive, *extra):
    return subprocess.run([sys.executable, os.path.join(TOOLS, "binary_check.py"), "archive", "--archive", archive,
                           "--expect", "lib/libX.so", "lib/libX.so.1", "lib/libX.so.1.0.0",
                           "--links", *(f"{n}={t}" for n, t in LINKS.items()), *extra],
                          capture_output=True, text=True)


class ArchiveLinks(unittest.TestCase):
    def test_links_stay_links(self):
        for suffix in (".tar.gz", ".zip"):
            with self.subTest(suffix=suffix), tempfile.TemporaryDirectory() as work:
                stage(work, links=True)
                first, second = os.path.join(work, "pkg" + suffix), os.path.join(work, "again", "pkg" + suffix)
                os.makedirs(os.path.dirname(second))
                make(first, work)
                make(second, work)
                with open(first, "rb") as a, open(second, "rb") as b:
                    self.assertEqual(a.read(), b.read(), "the same files give the same bytes")
                with Archive(first) as archive:
                    for name, target in LINKS.items():
                        self.assertEqual(archive.link(f"pkg/{name}"), target, name)
                    self.assertIsNone(archive.link("pkg/lib/libX.so.1.0.0"))
                    self.assertEqual(archive.read("pkg/lib/libX.so.1.0.0"), b"\x7fELF library bytes")
                result = check(first)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_copies_in_place_of_links_fail(self):
        with tempfile.TemporaryDirectory() as work:
            stage(work, links=False)
            output = os.path.join(work, "pkg.tar.gz")
            make(output, work)
            result = check(output)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("lib/libX.so is no link, expected a link to libX.so.1", result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
