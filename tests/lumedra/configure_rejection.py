#!/usr/bin/env python3
"""A wrong Lumedra setting stops the configure step with a clear message.

Each case configures the project in a throw-away build directory of its
own (configure only, no tests or examples) and expects cmake to fail with
the case's message and to leave no build system behind. A control case with
good settings must configure and generate, so that a failure of the others
is the setting's doing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

IMAGE_EXPECTED = "expected exactly 16 decimal digits, 0 to 9, and nothing else"
MASK_EXPECTED = "expected one byte, 0 to 255, in decimal or as 0x-prefixed hex"
ZERO_EXPECTED = ("which is zero: the key would equal the key image and sit in the library in the clear; "
                 "expected a mask from 1 to 255")

# name, settings, the message expected (None: configure must succeed)
CASES = [
    ("image_15_digits", {"LUMEDRA_KEY_IMAGE": "123456789012345"},
     f"LUMEDRA_KEY_IMAGE is '123456789012345', which has 15 digits: {IMAGE_EXPECTED}"),
    ("image_17_digits", {"LUMEDRA_KEY_IMAGE": "12345678901234567"},
     f"LUMEDRA_KEY_IMAGE is '12345678901234567', which has 17 digits: {IMAGE_EXPECTED}"),
    ("image_letter", {"LUMEDRA_KEY_IMAGE": "12345678901234a6"},
     f"LUMEDRA_KEY_IMAGE is '12345678901234a6', which holds a character other than the digits 0 to 9: "
     f"{IMAGE_EXPECTED}"),
    ("image_empty", {"LUMEDRA_KEY_IMAGE": ""},
     f"LUMEDRA_KEY_IMAGE is '', which has 0 digits: {IMAGE_EXPECTED}"),
    ("image_sign", {"LUMEDRA_KEY_IMAGE": "+123456789012345"},
     f"LUMEDRA_KEY_IMAGE is '+123456789012345', which holds a character other than the digits 0 to 9: "
     f"{IMAGE_EXPECTED}"),
    ("mask_256", {"LUMEDRA_MASK": "256"}, f"LUMEDRA_MASK is '256', which is out of range: {MASK_EXPECTED}"),
    ("mask_0x100", {"LUMEDRA_MASK": "0x100"}, f"LUMEDRA_MASK is '0x100', which is out of range: {MASK_EXPECTED}"),
    ("mask_negative", {"LUMEDRA_MASK": "-1"}, f"LUMEDRA_MASK is '-1', which is not a number: {MASK_EXPECTED}"),
    ("mask_text", {"LUMEDRA_MASK": "mask"}, f"LUMEDRA_MASK is 'mask', which is not a number: {MASK_EXPECTED}"),
    ("mask_zero", {"LUMEDRA_MASK": "0"}, f"LUMEDRA_MASK is '0', {ZERO_EXPECTED}"),
    ("mask_zero_hex", {"LUMEDRA_MASK": "0x00"}, f"LUMEDRA_MASK is '0x00', {ZERO_EXPECTED}"),
    ("control", {"LUMEDRA_KEY_IMAGE": "0000000000000009", "LUMEDRA_MASK": "255"}, None),
]

# What the generate step would have written.
GENERATED = ("build.ninja", "rules.ninja", "Makefile", "cmake_install.cmake", "CTestTestfile.cmake", "Lumedra.map")


def generated_files(build):
    found = []
    for root, _, files in os.walk(build):
        found += [os.path.relpath(os.path.join(root, f), build) for f in files if f in GENERATED]
    return sorted(found)


def run_case(case, cmake, source, work, generator):
    name, settings, message = case
    build = os.path.join(work, name)
    shutil.rmtree(build, ignore_errors=True)
    command = [cmake, "-S", source, "-B", build, "-G", generator,
               "-DKEYLIBS_BUILD_TESTS=OFF", "-DKEYLIBS_BUILD_EXAMPLES=OFF"]
    command += [f"-D{key}={value}" for key, value in settings.items()]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    # cmake wraps and indents long messages: compare with all white space as one blank.
    output = re.sub(r"\s+", " ", result.stdout + result.stderr)
    generated = generated_files(build)
    failures = []
    if message is None:
        if result.returncode != 0:
            failures.append(f"good settings {settings} do not configure:\n{result.stdout}{result.stderr}")
        elif "build.ninja" not in generated and "Makefile" not in generated:
            failures.append("good settings generate no build system")
    else:
        if result.returncode == 0:
            failures.append(f"{settings} configures, expected it to fail")
        if message not in output:
            failures.append(f"{settings}: the message is not there: {message!r}\ncmake said:\n{result.stderr}")
        if generated:
            failures.append(f"{settings} left generated files: {generated}")
    shutil.rmtree(build, ignore_errors=True)
    return name, failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--source", required=True, help="the repository root")
    parser.add_argument("--work", required=True, help="directory for the throw-away build directories")
    parser.add_argument("--generator", default="Ninja")
    args = parser.parse_args()

    with ThreadPoolExecutor(max_workers=len(CASES)) as pool:
        results = list(pool.map(lambda case: run_case(case, args.cmake, args.source, args.work, args.generator), CASES))
    failed = 0
    for name, failures in results:
        print(f"{'FAIL' if failures else 'ok'} {name}")
        for message in failures:
            print(f"  {message}")
        failed += bool(failures)
    print(f"configure rejection: {len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
