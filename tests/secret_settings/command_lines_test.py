#!/usr/bin/env python3
"""The builder's own key image and mask stand on no command line and in no
file that lists commands or test runs.

Configures a tree of the source with tests (the image and mask from the
environment, as a builder gives them), builds it and runs its tests that
take the key settings (--tests, a CTest regular expression: the key scans,
and on Windows the signing test, whose build takes the main build's
settings), sampling the command line of every process that the build and
the tests start (/proc/*/cmdline of the processes whose environment holds
this run's marker). Fails if build.ninja, a CTestTestfile.cmake, CTest's
Testing/Temporary/LastTest.log or a sampled command line holds the image's
digits, the mask in decimal or 0x hex, or the key as hex text; if the
settings files are not the owner's alone; or if the sampling missed the key
scan, the tests did not pass, or the log names none of them.

The values are this file's own, on no command line either: this test's
command line is sampled with the rest.
"""
import argparse
import os
import re
import secrets
import subprocess
import sys
import threading
import time

IMAGE = "6203918475629104"
MASK = 0xC7  # 199: no digit's code, and a number CTest's logs do not hold by chance

MARKER = "CORVANELUMEDRA_SECRET_PROBE"


def needles():
    """(name, compiled pattern) of each form a reader could search for."""
    key = bytes(ord(d) ^ MASK for d in IMAGE)
    forms = [
        ("the key image", re.escape(IMAGE)),
        ("the mask in decimal", rf"(?<![0-9A-Za-z_.]){MASK}(?![0-9A-Za-z_.])"),
        ("the mask in hex", rf"(?i)0x0*{MASK:x}(?![0-9a-f])"),
    ]
    for spaced in ("", " "):
        forms.append(("the key as hex text", "(?i)" + re.escape(spaced.join(f"{b:02x}" for b in key))))
    return [(name, re.compile(pattern)) for name, pattern in forms]


def found_in(text):
    return [name for name, pattern in needles() if pattern.search(text)]


class Sampler(threading.Thread):
    """The command lines of the processes whose environment holds the
    marker, read every few milliseconds until stopped."""

    def __init__(self, marker):
        super().__init__(daemon=True)
        self.marker = f"{MARKER}={marker}".encode()
        self.seen = set()
        self.samples = 0
        self.running = True

    def run(self):
        own = str(os.getpid())
        while self.running:
            for pid in os.listdir("/proc"):
                if not pid.isdigit() or pid == own:
                    continue
                try:
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        if self.marker not in f.read():
                            continue
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        line = f.read()
                except OSError:
                    continue
                if line:
                    self.seen.add(line.replace(b"\0", b" ").decode("utf-8", "replace").strip())
            self.samples += 1
            time.sleep(0.005)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True, help="the tree to make (removed first)")
    parser.add_argument("--generator", required=True)
    parser.add_argument("--make-program", default="")
    parser.add_argument("--build-type", default="Release")
    parser.add_argument("--toolchain", default="")
    parser.add_argument("--tests", required=True, help="the tests to run, a CTest regular expression")
    args = parser.parse_args()

    failures = []
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LUMEDRA_", "CORVANE_KEY_OFFSET", "CORVANELUMEDRA_SIGN_", "CORVANELUMEDRA_SOURCE_URL"))}
    env.update({"LUMEDRA_KEY_IMAGE": IMAGE, "LUMEDRA_MASK": f"{MASK:#x}", MARKER: secrets.token_hex(8)})
    sampler = Sampler(env[MARKER])
    sampler.start()
    # This test's own command line, with the rest.
    with open(f"/proc/{os.getpid()}/cmdline", "rb") as f:
        sampler.seen.add(f.read().replace(b"\0", b" ").decode("utf-8", "replace"))

    subprocess.run([args.cmake, "-E", "rm", "-rf", args.work], check=True)
    configure = [args.cmake, "-S", args.source, "-B", args.work, "-G", args.generator,
                 f"-DCMAKE_BUILD_TYPE={args.build_type}", "-DCorvaneLumedra_BUILD_TESTS=ON",
                 "-DCorvaneLumedra_BUILD_EXAMPLES=ON", "-DCorvaneLumedra_BUILD_BENCHMARKS=OFF"]
    if args.make_program:
        configure.append(f"-DCMAKE_MAKE_PROGRAM={args.make_program}")
    if args.toolchain:
        configure.append(f"-DCMAKE_TOOLCHAIN_FILE={args.toolchain}")
    steps = [("configuring", configure), ("building", [args.cmake, "--build", args.work]),
             ("running the tests", [args.ctest, "--test-dir", args.work, "-R", args.tests, "-j4",
                                    "--output-on-failure"])]
    for what, command in steps:
        result = subprocess.run(command, env=env, capture_output=True, text=True)
        output = result.stdout + result.stderr
        for name in found_in(output):
            failures.append(f"the output of {what} holds {name}")
        if result.returncode != 0:
            failures.append(f"{what} failed ({result.returncode}):\n{output[-6000:]}")
            break
    sampler.running = False
    sampler.join()

    files = [os.path.join(args.work, "build.ninja"), os.path.join(args.work, "Testing", "Temporary", "LastTest.log")]
    for folder, _, names in os.walk(args.work):
        files += [os.path.join(folder, n) for n in names if n == "CTestTestfile.cmake"]
    for path in files:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                content = f.read()
        except OSError as error:
            failures.append(f"{path} cannot be read: {error}")
            continue
        for name in found_in(content):
            failures.append(f"{os.path.relpath(path, args.work)} holds {name}")
    for line in sorted(sampler.seen):
        for name in found_in(line):
            failures.append(f"a command line holds {name}: {line[:300]}")

    log = os.path.join(args.work, "Testing", "Temporary", "LastTest.log")
    ran = re.findall(r'^\d+/\d+ Test: (\S+)', open(log).read(), re.M) if os.path.exists(log) else []
    if not any("key_scan" in name for name in ran):
        failures.append(f"LastTest.log names no key scan (tests run: {ran})")
    if not any(" key-scan " in line and "--settings" in line for line in sampler.seen):
        failures.append(f"no key scan among the {len(sampler.seen)} command lines sampled")

    settings = os.path.join(args.work, "settings")
    for path, mode in ((settings, 0o700), (os.path.join(settings, "build_settings.h"), 0o600),
                       (os.path.join(settings, "settings.cmake"), 0o600)):
        found = os.stat(path).st_mode & 0o777 if os.path.exists(path) else None
        if found != mode:
            failures.append(f"{path} has mode {found if found is None else oct(found)}, expected {mode:#o}")

    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{len(files)} files, {len(sampler.seen)} command lines in {sampler.samples} samples, tests {ran}")
    if failures:
        return 1
    print("OK: neither the key image nor the mask on a command line, in build.ninja, a CTestTestfile.cmake or "
          "LastTest.log")
    return 0


if __name__ == "__main__":
    sys.exit(main())
