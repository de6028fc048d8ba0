#!/usr/bin/env python3
"""Checks a built library's export and import tables against its .def file.

PE (Windows): the DLL is PE32 i386, exports exactly the .def names at the
.def ordinals, undecorated, imports only from KERNEL32.dll and msvcrt.dll,
and has ASLR and DEP switched on.
ELF (Linux): the shared library defines exactly the .def names as dynamic
symbols and needs nothing but the C library.
With --objects, the library's own object files must hold no constructors,
destructors or thread-local data.
"""
import argparse
import re
import subprocess
import sys

ALLOWED_DLLS = {"kernel32.dll", "msvcrt.dll"}
failures = []


def fail(message):
    failures.append(message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def read_def(path):
    exports = {}
    for line in open(path, encoding="ascii"):
        match = re.match(r"^\s+([A-Za-z_][A-Za-z0-9_]*)\s+@(\d+)\s*$", line)
        if match:
            exports[match.group(1)] = int(match.group(2))
    if not exports:
        sys.exit(f"{path}: no exports found")
    return exports


def check_pe(binary, expected, objdump):
    header = run(objdump, "-f", binary)
    if "file format pei-i386" not in header or "architecture: i386" not in header:
        fail("not a PE32 i386 file:\n" + header)
    dump = run(objdump, "-p", binary)
    if not re.search(r"^Magic\s+010b\s+\(PE32\)", dump, re.M):
        fail("optional header magic is not PE32 (010b)")
    flags = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", dump, re.M)
    if not flags or (int(flags.group(1), 16) & 0x0140) != 0x0140:
        fail("DllCharacteristics lack DYNAMIC_BASE and NX_COMPAT")

    base = re.search(r"^Ordinal Base\s+(\d+)", dump, re.M)
    if not base:
        fail("no export table")
        return
    base = int(base.group(1))
    addresses = re.search(r"^Export Address Table -- Ordinal Base \d+\n((?:\t\[.*\n)*)", dump, re.M)
    address_count = len(addresses.group(1).splitlines()) if addresses else 0
    names = re.search(r"^\[Ordinal/Name Pointer\] Table\n((?:\t\[.*\n)*)", dump, re.M)
    found = {}
    for line in (names.group(1).splitlines() if names else []):
        match = re.match(r"\t\[\s*(\d+)\] (\S+)$", line)
        if match:
            found[match.group(2)] = int(match.group(1)) + base
    for name in found:
        if re.search(r"[@?]|^_", name):
            fail(f"decorated export name: {name}")
    if found != expected:
        fail(f"exports by name and ordinal are {sorted(found.items(), key=lambda e: e[1])}, "
             f"expected {sorted(expected.items(), key=lambda e: e[1])}")
    if address_count != len(expected):
        fail(f"export address table has {address_count} entries, expected {len(expected)}")

    dlls = re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)
    extra = sorted(d for d in dlls if d.lower() not in ALLOWED_DLLS)
    if extra:
        fail(f"imports from DLLs beyond KERNEL32.dll and msvcrt.dll: {extra}")


def check_elf(binary, expected, readelf, sanitized):
    symbols = run(readelf, "--dyn-syms", "-W", binary)
    defined = set()
    for line in symbols.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[0][:-1].isdigit() and fields[6] != "UND" and fields[4] != "LOCAL":
            defined.add(fields[7].split("@")[0])
    if not sanitized and defined != set(expected):
        fail(f"dynamic symbols are {sorted(defined)}, expected {sorted(expected)}")
    elif sanitized and not set(expected) <= defined:
        fail(f"missing exports: {sorted(set(expected) - defined)}")
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run(readelf, "-d", binary))
    if not sanitized and needed != ["libc.so.6"]:
        fail(f"needs {needed}, expected only libc.so.6")


def check_objects(objects, objdump):
    for obj in objects:
        sections = run(objdump, "-h", obj)
        for name in (".ctors", ".dtors", ".init_array", ".fini_array", ".tls", ".tdata", ".tbss", ".CRT$XL"):
            if re.search(r"\s" + re.escape(name) + r"(\.|\s)", sections):
                fail(f"{obj}: has a {name} section (constructors, destructors or thread-local data)")
        symbols = run(objdump, "-t", obj)
        if re.search(r"\b_?DllMain(@12)?\b", symbols) and re.search(r"\.text.*\b_?DllMain", symbols):
            fail(f"{obj}: defines an entry hook (DllMain)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--format", choices=["pe", "elf"], required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--def", dest="def_file", required=True)
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--objects", default="", help="comma-separated object files of the library")
    parser.add_argument("--sanitized", action="store_true", help="sanitizer runtime symbols are allowed")
    args = parser.parse_args()

    expected = read_def(args.def_file)
    if args.format == "pe":
        check_pe(args.binary, expected, args.objdump)
    else:
        check_elf(args.binary, expected, args.readelf, args.sanitized)
    if args.objects:
        check_objects([o for o in args.objects.split(",") if o], args.objdump)

    for message in failures:
        print(f"FAIL {args.binary}: {message}")
    if failures:
        return 1
    print(f"OK {args.binary}: exports {sorted(expected, key=expected.get)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
