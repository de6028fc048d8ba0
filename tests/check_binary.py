#!/usr/bin/env python3
"""Checks a built library's export and import tables against its .def file.

PE (Windows): the DLL is PE32 i386 or PE32+ x86-64 (--machine), exports
exactly the .def names at the .def ordinals, undecorated, and imports
exactly the --imports functions from the C runtime DLL --crt (msvcrt.dll or
ucrtbase.dll) and nothing else. It is minimal: no entry point, no TLS
directory, no constructor or TLS sections; ASLR, DEP and NO_SEH are set and
the image version is --image-version.
ELF (Linux): the shared library defines exactly the .def names as dynamic
symbols and needs nothing but the C library.
With --objects, the library's own object files must hold no constructors,
destructors or thread-local data.
"""
import argparse
import re
import subprocess
import sys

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


MACHINES = {
    # machine: (objdump file format, architecture, optional header magic)
    "i386": ("pei-i386", "i386", "010b"),
    "x86-64": ("pei-x86-64", "i386:x86-64", "020b"),
}


def check_pe(binary, expected, objdump, imports, image_version, crt="msvcrt.dll", machine="i386"):
    file_format, architecture, magic = MACHINES[machine]
    header = run(objdump, "-f", binary)
    if f"file format {file_format}\n" not in header or f"architecture: {architecture}," not in header:
        fail(f"not a {file_format} file for {architecture}:\n" + header)
    dump = run(objdump, "-p", binary)
    if not re.search(rf"^Magic\s+{magic}\s", dump, re.M):
        fail(f"optional header magic is not {magic}")
    flags = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", dump, re.M)
    wanted = {0x0040: "DYNAMIC_BASE", 0x0100: "NX_COMPAT", 0x0400: "NO_SEH"}
    for bit, name in wanted.items():
        if not flags or not int(flags.group(1), 16) & bit:
            fail(f"DllCharacteristics lack {name}")
    entry = re.search(r"^AddressOfEntryPoint\s+([0-9a-fA-F]+)", dump, re.M)
    if not entry or int(entry.group(1), 16) != 0:
        fail(f"the DLL has an entry point: AddressOfEntryPoint {entry.group(1) if entry else '?'}, expected 0")
    tls = re.search(r"^Entry 9 ([0-9a-fA-F]+) ([0-9a-fA-F]+) Thread Storage Directory", dump, re.M)
    if not tls or int(tls.group(1), 16) or int(tls.group(2), 16):
        fail("the DLL has a TLS directory (thread callbacks run at load)")
    version = ".".join(re.findall(r"^M(?:aj|in)orImageVersion\s+(\d+)", dump, re.M))
    if version != image_version:
        fail(f"image version is {version}, expected {image_version}")
    sections = run(objdump, "-h", binary)
    for name in (".ctors", ".dtors", ".tls", ".CRT"):
        if re.search(r"\s" + re.escape(name) + r"\s", sections):
            fail(f"the DLL has a {name} section (constructors, destructors or thread-local data)")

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

    found_imports = {}
    dll = None
    for line in dump.splitlines():
        match = re.match(r"^\s*DLL Name: (\S+)", line)
        if match:
            dll = match.group(1).lower()
            found_imports[dll] = []
            continue
        match = re.match(r"^\t[0-9a-fA-F]+\t\s*\d+\s+(\S+)$", line)
        if dll and match:
            found_imports[dll].append(match.group(1))
        elif not line.strip():
            dll = None
    expected_imports = {crt.lower(): sorted(imports)}
    found_imports = {d: sorted(f) for d, f in found_imports.items()}
    if found_imports != expected_imports:
        fail(f"imports {found_imports}, expected exactly {expected_imports}")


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
    parser.add_argument("--imports", default="", help="PE: comma-separated C runtime functions, the exact list")
    parser.add_argument("--crt", default="msvcrt.dll", help="PE: the C runtime DLL that --imports come from")
    parser.add_argument("--machine", choices=sorted(MACHINES), default="i386", help="PE: the DLL's machine")
    parser.add_argument("--image-version", default="", help="PE: major.minor image version")
    args = parser.parse_args()

    expected = read_def(args.def_file)
    if args.format == "pe":
        check_pe(args.binary, expected, args.objdump, [f for f in args.imports.split(",") if f],
                 args.image_version, args.crt, args.machine)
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
