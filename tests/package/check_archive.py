#!/usr/bin/env python3
"""Checks a release zip that the build made: it holds exactly the expected
files under one top-level folder named like the archive (no tests, no
example host, no GoogleTest), and the members named with --same are byte
for byte the files of the build. With --readme, README-host.txt's first line
says whether the DLLs carry the published demonstration key (--demo).
"""
import argparse
import os
import sys
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--archive", required=True, help="path of the zip")
    parser.add_argument("--expect", nargs="+", required=True, help="every file the zip must hold, below its folder")
    parser.add_argument("--same", nargs="*", default=[], help="MEMBER=PATH: member equals the built file")
    parser.add_argument("--readme", action="store_true", help="check README-host.txt's first line")
    parser.add_argument("--demo", action="store_true", help="built with the published demonstration key")
    args = parser.parse_args()

    folder = os.path.basename(args.archive)[: -len(".zip")]
    failures = []
    if not os.path.exists(args.archive):
        print(f"FAIL: {args.archive} was not made")
        return 1
    with zipfile.ZipFile(args.archive) as archive:
        names = [info.filename for info in archive.infolist()]
        outside = [n for n in names if n.split("/")[0] != folder]
        if outside:
            failures.append(f"entries outside the top-level folder {folder}/: {outside}")
        files = {n[len(folder) + 1:] for n in names if not n.endswith("/") and n.startswith(folder + "/")}
        expected = set(args.expect)
        for name in sorted(files - expected):
            failures.append(f"unexpected file in the archive: {name}")
        for name in sorted(expected - files):
            failures.append(f"missing from the archive: {name}")
        for pair in args.same:
            member, built = pair.split("=", 1)
            if member in files:
                with open(built, "rb") as f:
                    if archive.read(f"{folder}/{member}") != f.read():
                        failures.append(f"{member} differs from {built}")
        if args.readme and "README-host.txt" in files:
            first = archive.read(f"{folder}/README-host.txt").decode("utf-8").splitlines()[0]
            says_demo = "published demonstration key" in first and "do not use them for real" in first
            if says_demo != args.demo:
                failures.append(f"README-host.txt begins {first!r}, expected it "
                                f"{'to' if args.demo else 'not to'} warn of the published demonstration key")

    for message in failures:
        print(f"FAIL {args.archive}: {message}")
    if failures:
        return 1
    print(f"OK {args.archive}: {len(files)} files in {folder}/")
    for name in sorted(files):
        print(f"  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
