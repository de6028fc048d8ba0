#!/usr/bin/env python3
"""Builds overlap_check.cpp together with Corvane's module source with one
compiler at one optimisation level, and runs it.

The overlapping copies of stringToBytes and bytesToString must give the
result of a copy one byte at a time in increasing order whatever the
optimiser makes of the loop, so the check is built the way each compiler
would build the library, apart from the level.

    overlap_build.py --compiler g++ --level=-O3 --work DIR \
        --sources key_encrypt_decrypt.cpp,overlap_check.cpp \
        --flags=-std=c++17,-Wall --includes DIR,DIR --defines NAME=VALUE,NAME

Lists are comma-separated, as CMake's $<JOIN:...,,> gives them.
"""
import argparse
import os
import shutil
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--level", required=True, help="optimisation option, e.g. -O2")
    parser.add_argument("--work", required=True, help="directory for the program")
    parser.add_argument("--sources", required=True)
    parser.add_argument("--flags", default="")
    parser.add_argument("--includes", default="")
    parser.add_argument("--defines", default="")
    args = parser.parse_args()

    def items(joined):
        return [item for item in joined.split(",") if item]

    compiler = shutil.which(args.compiler)
    if compiler is None:
        print(f"FAIL: compiler {args.compiler} not found (scripts/setup.sh installs it)")
        return 1
    os.makedirs(args.work, exist_ok=True)
    program = os.path.join(args.work, "overlap_check")
    command = [compiler, args.level, *items(args.flags), *(f"-I{d}" for d in items(args.includes)),
               *(f"-D{d}" for d in items(args.defines)), *items(args.sources), "-o", program]
    print("+", " ".join(command), flush=True)
    if subprocess.run(command).returncode != 0:
        print(f"FAIL: {args.compiler} {args.level} does not build the check")
        return 1
    result = subprocess.run([program])
    if result.returncode != 0:
        print(f"FAIL: built with {args.compiler} {args.level}, the check exited with {result.returncode}")
        return 1
    print(f"ok: {args.compiler} {args.level}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
