#!/usr/bin/env python3
"""Makes the NuGet package CorvaneLumedra.<version>.nupkg with nuget pack.

    make_nupkg.py --nuget PATH --nuspec FILE --assembly CorvaneLumedra.dll
                  --framework net20 --license LICENSE --epoch SECONDS
                  (--native RID=LIBRARY | --archive RID=ARCHIVE)...
                  [--sums SHA256SUMS] OUTPUT_DIR

Lays out what the .nuspec names in a temporary folder: the assembly and its
XML documentation (the .xml beside it) in lib/<framework>/, LICENSE, and
each runtime's native libraries in runtimes/<rid>/native/: the --native
files of a build tree, or the libraries that a release --archive holds
(bin/*.dll of a Windows zip, lib/lib*.so.<version> of a Linux tar.gz),
so that a signed release packs its signed DLLs. A Linux library goes in
under its link-time name (libCorvane.so.1.0.0 as libCorvane.so), the name
the .NET runtimes look for. Then runs nuget pack in an environment of its
own (PATH and a temporary HOME: nothing of the caller's settings, and no
NuGet configuration written outside that folder), and writes the package's
entries again with the date of --epoch, so that the same inputs give the
same bytes. With --sums the package's SHA-256 goes into that file.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_zip import record_sum  # noqa: E402

LINUX_LIBRARY = re.compile(r"^(lib[A-Za-z]+\.so)\.\d+\.\d+\.\d+$")


def package_name(path):
    """The name of a native library inside the package."""
    name = os.path.basename(path)
    match = LINUX_LIBRARY.match(name)
    return match.group(1) if match else name


def archive_libraries(path):
    """The native libraries in a release archive: {name in the package: bytes}."""
    found = {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for name in archive.namelist():
                parts = name.split("/")
                if len(parts) == 3 and parts[1] == "bin" and parts[2].lower().endswith(".dll"):
                    found[parts[2]] = archive.read(name)
    else:
        with tarfile.open(path) as archive:
            for member in archive.getmembers():
                parts = member.name.split("/")
                if len(parts) == 3 and parts[1] == "lib" and member.isfile() and LINUX_LIBRARY.match(parts[2]):
                    found[package_name(parts[2])] = archive.extractfile(member).read()
    if not found:
        sys.exit(f"make_nupkg: {path} holds no libraries")
    return found


def normalized(source, output, epoch):
    """Writes the zip source again as output: the same entries in the same
    order, each dated epoch, with fixed permissions."""
    date = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(source) as old, zipfile.ZipFile(output, "w") as new:
        for info in old.infolist():
            entry = zipfile.ZipInfo(info.filename, date_time=date)
            entry.compress_type = info.compress_type
            entry.external_attr = 0o100644 << 16
            entry.create_system = 3
            new.writestr(entry, old.read(info.filename), compresslevel=9)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nuget", default="nuget")
    parser.add_argument("--nuspec", required=True)
    parser.add_argument("--assembly", required=True)
    parser.add_argument("--framework", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--native", action="append", default=[], help="RID=LIBRARY")
    parser.add_argument("--archive", action="append", default=[], help="RID=ARCHIVE")
    parser.add_argument("--sums")
    parser.add_argument("output")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="nupkg-") as work:
        stage = os.path.join(work, "stage")
        lib = os.path.join(stage, "lib", args.framework)
        os.makedirs(lib)
        docs = os.path.splitext(args.assembly)[0] + ".xml"
        for path in (args.assembly, docs):
            shutil.copyfile(path, os.path.join(lib, os.path.basename(path)))
        shutil.copyfile(args.license, os.path.join(stage, "LICENSE"))
        nuspec = os.path.join(stage, os.path.basename(args.nuspec))
        shutil.copyfile(args.nuspec, nuspec)
        libraries = {}
        for pair in args.native:
            rid, path = pair.split("=", 1)
            with open(path, "rb") as f:
                libraries.setdefault(rid, {})[package_name(path)] = f.read()
        for pair in args.archive:
            rid, path = pair.split("=", 1)
            libraries.setdefault(rid, {}).update(archive_libraries(path))
        for rid, files in sorted(libraries.items()):
            native = os.path.join(stage, "runtimes", rid, "native")
            os.makedirs(native)
            for name, data in sorted(files.items()):
                with open(os.path.join(native, name), "wb") as f:
                    f.write(data)

        home = os.path.join(work, "home")
        os.mkdir(home)
        packed = os.path.join(work, "out")
        os.mkdir(packed)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home}
        result = subprocess.run([args.nuget, "pack", nuspec, "-BasePath", stage, "-OutputDirectory", packed,
                                 "-NoPackageAnalysis", "-NonInteractive"],
                                env=environment, capture_output=True, text=True)
        made = [name for name in os.listdir(packed) if name.endswith(".nupkg")]
        if result.returncode != 0 or len(made) != 1:
            sys.exit(f"make_nupkg: nuget pack failed ({result.returncode}): {(result.stdout + result.stderr).strip()}")
        os.makedirs(args.output, exist_ok=True)
        output = os.path.join(args.output, made[0])
        normalized(os.path.join(packed, made[0]), output + ".part", args.epoch)
        os.replace(output + ".part", output)
    if args.sums:
        record_sum(args.sums, output)
    print(f"make_nupkg: {output}: " + ", ".join(f"{rid} ({len(files)})" for rid, files in sorted(libraries.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
