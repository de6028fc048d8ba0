#!/usr/bin/env python3
"""Writes a zip of one folder, the same bytes for the same files every time.

    make_zip.py --epoch SECONDS OUTPUT.zip STAGE FOLDER

The archive holds FOLDER (a directory inside STAGE) as its one top-level
folder. Entries come in sorted order, each dated SOURCE_DATE_EPOCH
(--epoch), with fixed permissions and no owner, access or creation times,
so neither the build directory, the clock nor the umask shows in the result.
"""
import argparse
import os
import sys
import time
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("output")
    parser.add_argument("stage")
    parser.add_argument("folder")
    args = parser.parse_args()

    # Zip dates are local calendar dates from 1980 on, two seconds apart.
    date = time.gmtime(max(args.epoch, 315532800))[:6]
    root = os.path.join(args.stage, args.folder)
    if not os.path.isdir(root):
        sys.exit(f"make_zip: {root} is not a directory")
    entries = []
    for directory, subdirs, files in os.walk(root):
        relative = os.path.relpath(directory, args.stage).replace(os.sep, "/")
        entries.append((relative + "/", None))
        entries += [(f"{relative}/{name}", os.path.join(directory, name)) for name in files]
    entries.sort()

    temporary = args.output + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=date)
            info.create_system = 3  # Unix, so the permissions below are read
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)
    os.replace(temporary, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
