#!/usr/bin/env python3
"""The binary checks' test for build and checkout paths: a folder counts as
named only as a whole path prefix, at separator boundaries."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from binary_check import named_folders  # noqa: E402


class NamedFolders(unittest.TestCase):
    def test_short_checkout(self):
        # A clone at /src, whose PDB records the fixed source root.
        cases = [
            (b"C:\\CorvaneLumedra\\corvane\\src\\key_encrypt_decrypt.cpp\0", []),
            (b"corvane/src/key_encrypt_decrypt.cpp\0lumedra\\src\\x.c", []),
            (b"/srcfoo/x.c\0/src2/y.c", []),
            (b"\0/src/corvane/src/key_encrypt_decrypt.cpp\0", ["/src"]),
            (b"\0/src\0", ["/src"]),
            (b"dir \"/src/build\"", ["/src"]),
            (b"Z:\\src\\corvane\\src\\x.cpp", ["\\src"]),
            (b"\\src\\lumedra\0/src/", ["/src", "\\src"]),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(named_folders(data, ["/src/"]), expected)

    def test_long_checkout_and_build_tree(self):
        folders = ["/home/someone/work/Corvane-Lumedra.git", "/home/someone/work/Corvane-Lumedra.git/build/win32"]
        self.assertEqual(named_folders(b"corvane/src/x.cpp\0C:\\CorvaneLumedra\\build\\win32", folders), [])
        self.assertEqual(named_folders(b"/home/someone/work/Corvane-Lumedra.git.old/x", folders), [])
        self.assertEqual(named_folders(b"x/home/someone/work/Corvane-Lumedra.git/x", folders), [])
        self.assertEqual(named_folders(b"\0/home/someone/work/Corvane-Lumedra.git/build/win32/a.obj", folders),
                         ["/home/someone/work/Corvane-Lumedra.git", "/home/someone/work/Corvane-Lumedra.git/build/win32"])
        self.assertEqual(named_folders(b"Z:\\home\\someone\\work\\Corvane-Lumedra.git\\corvane", folders),
                         ["\\home\\someone\\work\\Corvane-Lumedra.git"])


if __name__ == "__main__":
    unittest.main()
