#!/usr/bin/env python3
"""Writes a zip or a .tar.gz of one folder, the same bytes for the same
files every time.

    make_zip.py --epoch SECONDS [--signing SIGNING.txt --osslsigncode PATH]
                [--sums SHA256SUMS] OUTPUT.zip|OUTPUT.tar.gz STAGE FOLDER

The archive holds FOLDER (a directory inside STAGE) as its one top-level
folder. Entries come in sorted order, each dated SOURCE_DATE_EPOCH
(--epoch), with fixed permissions and no owner, access or creation times,
so neither the build directory, the clock nor the umask shows in the result.
A symbolic link (a Linux library's libX.so -> libX.so.1 -> libX.so.1.0.0)
is stored as a link, in a zip as unzip restores one, never as a copy.

With --signing (a file of NAME=value lines: CORVANELUMEDRA_SIGN_CERT,
CORVANELUMEDRA_SIGN_KEY, CORVANELUMEDRA_SIGN_PASS_FILE,
CORVANELUMEDRA_SIGN_PKCS11_MODULE, CORVANELUMEDRA_SIGN_TIMESTAMP_URL, see
cmake/BuildSettings.cmake), every .dll in FOLDER/bin (the libraries; not
the C# binding's managed assembly) is first signed in place
(Authenticode, SHA-256, by osslsigncode): with the key file, or the key in a
PKCS#11 token; the passphrase or PIN read by osslsigncode from the pass
file; without a time-stamp server with the signing time --epoch, so that
signing the same DLL again gives the same bytes, with one time-stamped by
that server (which no rebuild reproduces). The key, passphrase and PIN are
read by osslsigncode alone; nothing here prints them, nor the settings'
values, which are masked in osslsigncode's messages. With --sums,
the archive's SHA-256 goes into that file (the line for this archive
replaced, the others kept, in the format that sha256sum -c reads).
"""
import argparse
import gzip
import hashlib
import io
import os
import subprocess
import sys
import tarfile
import time
import zipfile


def read_signing(path):
    """The signing settings of the file --signing, {NAME: value}, the unset
    ones left out."""
    settings = {}
    with open(path) as f:
        for line in f.read().splitlines():
            name, _, value = line.partition("=")
            if value:
                settings[name] = value
    for name in ("CORVANELUMEDRA_SIGN_CERT", "CORVANELUMEDRA_SIGN_KEY"):
        if name not in settings:
            sys.exit(f"make_zip: {path} has no {name}")
    return settings


def sign_command(settings, epoch, osslsigncode):
    """The osslsigncode sign command, without -in and -out; only options
    that osslsigncode 2.5 (Debian 12) has."""
    command = [osslsigncode, "sign"]
    if "CORVANELUMEDRA_SIGN_PKCS11_MODULE" in settings:
        command += ["-pkcs11module", settings["CORVANELUMEDRA_SIGN_PKCS11_MODULE"]]
    command += ["-certs", settings["CORVANELUMEDRA_SIGN_CERT"], "-key", settings["CORVANELUMEDRA_SIGN_KEY"]]
    if "CORVANELUMEDRA_SIGN_PASS_FILE" in settings:
        command += ["-readpass", settings["CORVANELUMEDRA_SIGN_PASS_FILE"]]
    command += ["-h", "sha256"]
    if "CORVANELUMEDRA_SIGN_TIMESTAMP_URL" in settings:
        command += ["-ts", settings["CORVANELUMEDRA_SIGN_TIMESTAMP_URL"]]
    else:
        command += ["-time", str(epoch)]
    return command


def masked(text, settings):
    """text with every setting's value replaced by the setting's name."""
    for name, value in sorted(settings.items(), key=lambda item: -len(item[1])):
        text = text.replace(value, f"<{name}>")
    return text


def sign_dlls(root, args):
    """Signs every .dll below root in place; the names of those signed."""
    settings = read_signing(args.signing)
    signed = []
    for directory, subdirs, files in os.walk(os.path.join(root, "bin")):
        subdirs.sort()
        for name in sorted(files):
            if not name.lower().endswith(".dll"):
                continue
            path = os.path.join(directory, name)
            unsigned = path + ".unsigned"
            os.replace(path, unsigned)
            command = sign_command(settings, args.epoch, args.osslsigncode) + ["-in", unsigned, "-out", path]
            result = subprocess.run(command, capture_output=True, text=True)
            os.remove(unsigned)
            if result.returncode != 0:
                message = masked((result.stderr + result.stdout).strip(), settings)
                sys.exit(f"make_zip: signing {name} failed ({result.returncode}): {message}")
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


def write_zip(output, entries, date):
    with zipfile.ZipFile(output, "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=date)
            info.create_system = 3  # Unix, so the permissions below are read
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            elif os.path.islink(path):
                info.external_attr = 0o120777 << 16
                archive.writestr(info, os.readlink(path))
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)


def write_tar(output, entries, epoch):
    """A POSIX tar, gzip-compressed with no name and the time epoch in its header."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, path in entries:
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if path is None:
                info.type, info.mode = tarfile.DIRTYPE, 0o755
                archive.addfile(info)
            elif os.path.islink(path):
                info.type, info.mode, info.linkname = tarfile.SYMTYPE, 0o777, os.readlink(path)
                archive.addfile(info)
            else:
                with open(path, "rb") as f:
                    content = f.read()
                info.size, info.mode = len(content), 0o644
                archive.addfile(info, io.BytesIO(content))
    with open(output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=epoch,
                                                    compresslevel=9) as compressed:
        compressed.write(data.getvalue())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--signing", help="the signing settings, NAME=value a line")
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
    if args.signing:
        for name in sign_dlls(root, args):
            print(f"make_zip: signed {name}")
    entries = []
    for directory, subdirs, files in os.walk(root):
        relative = os.path.relpath(directory, args.stage).replace(os.sep, "/")
        entries.append((relative + "/", None))
        entries += [(f"{relative}/{name}", os.path.join(directory, name)) for name in files]
    entries.sort()

    temporary = args.output + ".part"
    if args.output.endswith(".tar.gz"):
        write_tar(temporary, entries, args.epoch)
    else:
        write_zip(temporary, entries, date)
    os.replace(temporary, args.output)
    if args.sums:
        record_sum(args.sums, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
