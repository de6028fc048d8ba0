"""The Python binding against a build's libraries.

    python3 test_corvanelumedra.py [--module DIR] [--libraries DIR | --found-in DIR|package]
        --settings build_settings.h --published published.txt [--version VERSION]

--module: the folder of the module (else the one installed, a wheel's);
--libraries: the folder to load() the libraries from; with none, the module
finds them itself, and --found-in says where that must be (package: beside
the module, as a wheel installs them). The expected values are worked out
here from the build's settings (its build_settings.h, as the C tests read
them) with Python's own Base64.
"""

import argparse
import base64
import collections
import ctypes
import importlib
import importlib.metadata
import pathlib
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import unittest

ARGS = None
cl = None  # the binding module, imported from --module


def read_settings(path):
    with open(path) as file:
        values = dict(re.findall(r"^#define (\w+) (.+)$", file.read(), re.M))
    return int(values["CORVANE_KEY_OFFSET"]), values["LUMEDRA_KEY_IMAGE"].strip('"'), int(values["LUMEDRA_MASK"])


def read_published(path):
    with open(path) as file:
        lines = [line.rstrip("\n") for line in file if line.strip() and not line.startswith("#")]
    return dict(line.split(" ", 1) for line in lines)


def expected_part1(key, offset):
    raised = bytes((b + offset) & 0xFF for b in reversed(key))
    return base64.b64encode(base64.b64encode(raised))


def expected_part2(text):
    """One layer off a text of whole Base64 groups (characters behind the last
    whole group give nothing), up to the first zero byte, reversed."""
    decoded = base64.b64decode(text[: len(text) // 4 * 4])
    return decoded.split(b"\0", 1)[0][::-1]


def expected_key(image, mask):
    key = bytes(ord(digit) ^ mask for digit in image)
    zero = key.find(b"\0")
    return key if zero < 0 else key[:zero] + bytes(len(key) - zero)


def hex_line(text, newline):
    return "".join(f"{b:02X} " for b in text.encode("ascii")).encode("ascii") + newline


NEWLINE = b"\r\n" if sys.platform == "win32" else b"\n"


class Binding(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.offset, cls.image, cls.mask = read_settings(ARGS.settings)
        cls.published = read_published(ARGS.published)

    def test_part1_and_part2(self):
        keys = [b"", b"a", b"abc", b"my key", b"sample key", bytes(range(1, 190)),
                bytes([0xFF, 0x80, 0x01]), bytes([(256 - self.offset) & 0xFF or 1]), b"k" * 141]
        for key in keys:
            with self.subTest(key=key):
                encoded = cl.part1(key)
                self.assertEqual(encoded, expected_part1(key, self.offset))
                self.assertEqual(len(encoded), 4 * -(-4 * -(-len(key) // 3) // 3))
                if len(encoded) <= cl.PART2_MAX_TEXT:
                    self.assertEqual(cl.part2(encoded), expected_part2(encoded))
        self.assertEqual(cl.part2(b"YWJj"), b"cba")
        self.assertEqual(cl.part2(b""), b"")
        # A zero byte among the decoded bytes ends the text; a trailing part
        # group gives nothing.
        self.assertEqual(cl.part2(base64.b64encode(b"ab\0cd")), b"ba")
        self.assertEqual(cl.part2(b"YWJjZGVm" + b"Zm9"), b"fedcba")

    def test_str_is_utf8(self):
        self.assertEqual(cl.part1("ключ"), cl.part1("ключ".encode("utf-8")))
        self.assertEqual(cl.part2("YWJj"), b"cba")
        self.assertEqual(cl.part1(bytearray(b"abc")), expected_part1(b"abc", self.offset))

    def test_limits(self):
        longest = bytes(range(1, 190))
        self.assertEqual(len(cl.part1(longest)), 336)
        with self.assertRaisesRegex(ValueError, r"190 bytes long; the limit is 189"):
            cl.part1(longest + b"x")
        # 95 two-byte characters are 190 bytes.
        with self.assertRaisesRegex(ValueError, r"the limit is 189"):
            cl.part1("é" * 95)
        text = base64.b64encode(bytes(range(1, 190))) + b"QUF"  # 255 characters
        self.assertEqual(len(text), 255)
        self.assertEqual(cl.part2(text), expected_part2(text))
        with self.assertRaisesRegex(ValueError, r"256 bytes long; the limit is 255"):
            cl.part2(text + b"A")
        with self.assertRaisesRegex(ValueError, r"zero byte"):
            cl.part1(b"a\0b")
        with self.assertRaisesRegex(ValueError, r"zero byte"):
            cl.part2(b"YW\0J")
        with self.assertRaisesRegex(ValueError, r"no fragment export 'Part9'"):
            cl.fragment("Part9")

    def test_never_null_never_short(self):
        for call in (lambda: cl.part1(None), lambda: cl.part2(None), lambda: cl.part1(7)):
            with self.assertRaises(TypeError):
                call()
        # What the longest inputs need, worked out here; the binding's buffers
        # are at least that.
        self.assertGreaterEqual(cl.PART1_OUT_SIZE, len(expected_part1(bytes(189), 0)) + 1)
        self.assertGreaterEqual(cl.PART2_OUT_SIZE, 3 * (255 // 4) + 1)
        for name, size in cl.FRAGMENTS.items():
            self.assertGreaterEqual(size, len(self.published[name]) + 1, name)
        # Every argument that reaches an export: no null, out as large as the
        # export writes.
        library = cl.Library(ARGS.libraries)
        seen = []

        def recording(name, function):
            def call(*args):
                seen.append((name, args))
                return function(*args)
            return call

        for name in list(library._exports):
            library._exports[name] = recording(name, library._exports[name])
        library._decrypt = recording("decrypt", library._decrypt)
        library.part1(bytes(range(1, 190)))
        library.part2(b"A" * 255)
        library.fragment("getPart")
        library.decrypt()
        needs = {"Part1": 337, "Part2": 190, "getPart": len(self.published["getPart"]) + 1, "decrypt": 16}
        self.assertEqual([name for name, _ in seen], list(needs))
        for name, args in seen:
            self.assertTrue(all(arg is not None for arg in args), name)
            self.assertGreaterEqual(ctypes.sizeof(args[1]), needs[name], name)

    def test_wrong_types(self):
        # Every argument of another type: TypeError, never ValueError or a
        # lookup's error; a value of the right type out of range: ValueError.
        calls = {"part1": cl.part1, "part2": cl.part2, "fragment": cl.fragment, "Library": cl.Library,
                 "load": cl.load}
        wrong = {"part1": [None, 3, 1.5, ["a"], {"a": 1}, object()],
                 "part2": [None, 3, ["YWJj"], object()],
                 "fragment": [None, 3, b"Part3", bytearray(b"Part3"), ["Part3"], ("Part3",), {"Part3": 1}],
                 "Library": [3, b"/", ["/"], object()],
                 "load": [3, b"/", ["/"]]}
        for name, values in wrong.items():
            for value in values:
                with self.subTest(call=name, value=value), self.assertRaises(TypeError):
                    calls[name](value)
        for call, value in ((cl.fragment, "Part9"), (cl.fragment, "part3"), (cl.part1, "a" * 190)):
            with self.subTest(value=value), self.assertRaises(ValueError):
                call(value)

    def test_namespace(self):
        public = {name for name in vars(cl) if not name.startswith("_")}
        self.assertEqual(public, set(cl.__all__) - {"__version__"})
        self.assertTrue(all(hasattr(cl, name) for name in cl.__all__))
        self.assertFalse([name for name in public if type(getattr(cl, name)) is type(sys)], "modules in the namespace")
        if ARGS.version:
            self.assertEqual(cl.__version__, ARGS.version)
        try:
            installed = importlib.metadata.distribution("corvanelumedra")
        except importlib.metadata.PackageNotFoundError:
            installed = None
        if ARGS.module is None:
            # The installed package: its metadata, its version, its typing marker.
            self.assertIsNotNone(installed)
            self.assertEqual(installed.version, cl.__version__)
            self.assertTrue((pathlib.Path(cl.__file__).parent / "py.typed").is_file())

    def test_load_errors_name_the_file(self):
        # A file of the library's name that is no library; a folder without one.
        with tempfile.TemporaryDirectory() as folder:
            name = cl._file_names("Corvane")[0]
            with open(os.path.join(folder, name), "wb") as file:
                file.write(b"not a library\0" * 8)
            with self.assertRaisesRegex(OSError, "cannot load .*" + re.escape(os.path.join(folder, name))):
                cl.Library(folder)
            os.remove(os.path.join(folder, name))
            with self.assertRaisesRegex(OSError, "Corvane not found: tried .*" + re.escape(os.path.join(folder, name))):
                cl.Library(folder)

    def test_default_search(self):
        if ARGS.found_in is None:
            self.skipTest("the libraries are loaded from --libraries")
        folder = os.path.dirname(cl.__file__) if ARGS.found_in == "package" else ARGS.found_in
        library = cl.Library()
        for handle, name in ((library._corvane, "Corvane"), (library._lumedra, "Lumedra")):
            self.assertEqual(os.path.realpath(os.path.dirname(handle._name)), os.path.realpath(folder), name)

    def test_fragments(self):
        for name in cl.FRAGMENTS:
            with self.subTest(name=name):
                self.assertEqual(cl.fragment(name), self.published[name].encode("ascii"))

    def test_hex_line_on_stdout(self):
        run = subprocess.run([sys.executable, __file__, "--print-fragments", *ARGV], stdout=subprocess.PIPE)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stdout, hex_line(self.published["hex-line"], NEWLINE) * 6)

    def test_decrypt_and_encrypt(self):
        self.assertEqual(cl.decrypt(), expected_key(self.image, self.mask))
        self.assertIsNone(cl.encrypt())
        self.assertEqual(cl.decrypt(), expected_key(self.image, self.mask))

    def test_threads(self):
        failures = []
        key = expected_key(self.image, self.mask)

        def work(seed):
            rng = random.Random(seed)
            for _ in range(300):
                k = bytes(rng.randrange(1, 256) for _ in range(rng.randrange(0, 190)))
                encoded = cl.part1(k)
                if encoded != expected_part1(k, self.offset):
                    failures.append(("part1", k))
                if len(encoded) <= 255 and cl.part2(encoded) != expected_part2(encoded):
                    failures.append(("part2", encoded))
                if cl.decrypt() != key or cl.fragment("getPart") != self.published["getPart"].encode():
                    failures.append(("decrypt/getPart", seed))

        threads = [threading.Thread(target=work, args=(seed,)) for seed in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        # The printing exports from threads too, in a process of their own: the
        # lines may interleave group by group, but every group arrives.
        run = subprocess.run([sys.executable, __file__, "--print-concurrently", *ARGV], stdout=subprocess.PIPE)
        self.assertEqual(run.returncode, 0)
        tokens = re.findall(rb"[0-9A-F]{2} |\r?\n", run.stdout)
        self.assertEqual(b"".join(tokens), run.stdout)
        one_line = re.findall(rb"[0-9A-F]{2} |\r?\n", hex_line(self.published["hex-line"], NEWLINE))
        # Counted, not compared as lists: unittest's diff of two lists of
        # ~31,000 tokens is quadratic and would run for many minutes.
        got, expected = collections.Counter(tokens), collections.Counter(one_line * 6 * 8 * 20)
        self.assertEqual(({t: n for t, n in (got - expected).items()}, {t: n for t, n in (expected - got).items()}),
                         ({}, {}), "(tokens too many, tokens missing)")


def print_fragments(concurrently):
    if not concurrently:
        for name in cl.FRAGMENTS:
            cl.fragment(name)
        return
    names = [name for name in cl.FRAGMENTS if name != "getPart"]
    threads = [threading.Thread(target=lambda: [cl.fragment(n) for _ in range(20) for n in names]) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--module")
    parser.add_argument("--libraries")
    parser.add_argument("--found-in")
    parser.add_argument("--version")
    parser.add_argument("--settings", required=True)
    parser.add_argument("--published", required=True)
    parser.add_argument("--print-fragments", action="store_true")
    parser.add_argument("--print-concurrently", action="store_true")
    ARGS, rest = parser.parse_known_args()
    ARGV = ["--settings", ARGS.settings, "--published", ARGS.published]
    for option in ("module", "libraries", "found_in", "version"):
        if getattr(ARGS, option) is not None:
            ARGV += ["--" + option.replace("_", "-"), getattr(ARGS, option)]
    if ARGS.module is not None:
        sys.path.insert(0, os.path.abspath(ARGS.module))
    cl = importlib.import_module("corvanelumedra")
    if ARGS.libraries is not None:
        cl.load(ARGS.libraries)
    if ARGS.print_fragments or ARGS.print_concurrently:
        print_fragments(ARGS.print_concurrently)
        sys.exit(0)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
