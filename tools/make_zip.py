#!/usr/bin/env python3
"""Writes a zip of one folder, the same bytes for the same files every time.

    make_zip.py --epoch SECONDS [--sign-cert CERT.pem --sign-key KEY.pem --osslsigncode PATH]
                [--sums SHA256SUMS] OUTPUT.zip STAGE FOLDER

The archive holds FOLDER (a directory inside STAGE) as its one top-level
folder. Entries come in sorted order, each dated SOURCE_DATE_EPOCH
(--epoch), with fixed permissions and no owner, access or creation times,
so neither the build directory, the clock nor the umask shows in the result.

With --sign-cert and --sign-key, every .dll in FOLDER is first signed in
place (Authenticode, SHA-256, by osslsigncode) with the signing time
--epoch, so that signing the same DLL again gives the same bytes. The key is
read by osslsigncode alone; nothing here prints or copies it. With --sums,
the archive's SHA-256 goes into that file (the line for this archive
replaced, the others kept, in the format that sha256sum -c reads).
"""
import argparse
import hashlib
import os
import subprocess
import sys
import time
import zipfile


def sign_dlls(root, args):
    """Signs every .dll below root in place; the names of those signed."""
    signed = []
    for directory, subdirs, files in os.walk(root):
        subdirs.sort()
        for name in sorted(files):
            if not name.lower().endswith(".dll"):
                continue
            path = os.path.join(directory, name)
            unsigned = path + ".unsigned"
            os.replace(path, unsigned)
            command = [args.osslsigncode, "sign", "-certs", args.sign_cert, "-key", args.sign_key,
                       "-h", "sha256", "-time", str(args.epoch), "-in", unsigned, "-out", path]
            result = subprocess.run(command, capture_output=True, text=True)
            os.remove(unsigned)
            if result.returncode != 0:
                sys.exit(f"make_zip: signing {name} failed ({result.returncode}): {result.stderr.strip()}")
            signed.append(os.path.relpath(path, root))
    return signed


def record_sum(sums, archive):
    """Puts archive's line into the SHA256SUMS file sums."""
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    name = os.path.basename(archive)
    lines = []
    if os.path.exists(sums):
        with open(sums) as f:
            lines = [line for line in f.read().splitlines() if line and line.split("  ", 1)[-1] != name]
    lines.append(f"{digest}  {name}")
    with open(sums, "w") as f:
        f.write("".join(line + "\n" for line in sorted(lines, key=lambda line: line.split("  ", 1)[-1])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--sign-cert", help="PEM certificate (chain) to sign the DLLs with")
    parser.add_argument("--sign-key", help="PEM private key of --sign-cert")
    parser.add_argument("--osslsigncode", default="osslsigncode")
    parser.add_argument("--sums", help="SHA256SUMS file beside the archive to record it in")
    parser.add_argument("output")
    parser.add_argument("stage")
    parser.add_argument("folder")
    args = parser.parse_args()

    # Zip dates are local calendar dates from 1980 on, two seconds apart.
    date = time.gmtime(max(args.epoch, 315532800))[:6]
    root = os.path.join(args.stage, args.folder)
    if not os.path.isdir(root):
        sys.exit(f"make_zip: {root} is not a directory")
    if bool(args.sign_cert) != bool(args.sign_key):
        sys.exit("make_zip: --sign-cert and --sign-key go together")
    if args.sign_cert:
        for name in sign_dlls(root, args):
            print(f"make_zip: signed {name}")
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
    if args.sums:
        record_sum(args.sums, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
