#!/usr/bin/env python3
"""Makes the release zip with cpack into a directory of its own and checks it:
the archive has the expected name and holds exactly the expected files (no
tests, no example host, no GoogleTest), and the members named with --same
are byte for byte the files of the build.
"""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="the build's CPackConfig.cmake")
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--archive", required=True, help="expected file name of the zip")
    parser.add_argument("--expect", nargs="+", required=True, help="every file the zip must hold")
    parser.add_argument("--same", nargs="*", default=[], help="MEMBER=PATH: member equals the built file")
    args = parser.parse_args()

    shutil.rmtree(args.output_dir, ignore_errors=True)
    result = subprocess.run([args.cpack, "--config", args.config, "-B", args.output_dir],
                            capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stdout + result.stderr)
        print("FAIL: cpack failed")
        return 1

    zips = sorted(f for f in os.listdir(args.output_dir) if f.endswith(".zip"))
    if zips != [args.archive]:
        print(f"FAIL: cpack made {zips}, expected [{args.archive!r}]")
        return 1
    path = os.path.join(args.output_dir, args.archive)

    failures = []
    with zipfile.ZipFile(path) as archive:
        files = {info.filename for info in archive.infolist() if not info.is_dir()}
        expected = set(args.expect)
        for name in sorted(files - expected):
            failures.append(f"unexpected file in the archive: {name}")
        for name in sorted(expected - files):
            failures.append(f"missing from the archive: {name}")
        for pair in args.same:
            member, built = pair.split("=", 1)
            if member in files:
                with open(built, "rb") as f:
                    if archive.read(member) != f.read():
                        failures.append(f"{member} differs from the built {built}")

    for message in failures:
        print(f"FAIL {path}: {message}")
    if failures:
        return 1
    print(f"OK {path}: {len(files)} files")
    for name in sorted(files):
        print(f"  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
