#!/usr/bin/env python3
"""Checks an import library (<name>.lib or <name>.dll.a) against its .def
file, from what llvm-readobj reports for each archive member:
  - every object member is COFF for the machine (i386 or x86-64);
  - one short import member per .def export, naming the DLL of the .def's
    LIBRARY line, of type code, with the cdecl symbols and nothing else,
    imported by the plain export name: on i386 _Name and __imp__Name, name
    type "noprefix" (the loader looks up the name without the underscore);
    on x86-64 Name and __imp_Name, name type "name";
  - no member for a name outside the .def, and none twice.
"""
import argparse
import re
import subprocess
import sys


def read_def(path):
    library, exports = None, []
    for line in open(path, encoding="ascii"):
        match = re.match(r"^LIBRARY\s+(\S+)\s*$", line)
        if match:
            library = match.group(1)
        match = re.match(r"^\s+([A-Za-z_][A-Za-z0-9_]*)\s+@(\d+)\s*$", line)
        if match:
            exports.append(match.group(1))
    if not library or not exports:
        sys.exit(f"{path}: no LIBRARY line or no exports")
    return library, exports


def members(readobj_output):
    """One dict per archive member: its fields, Symbol as a list."""
    found = []
    for block in re.split(r"\n\s*\n", readobj_output):
        fields = {"Symbol": []}
        for line in block.strip().splitlines():
            key, _, value = line.partition(":")
            key, value = key.strip(), value.strip()
            if key == "Symbol":
                fields["Symbol"].append(value)
            elif key:
                fields[key] = value
        if "File" in fields:
            found.append(fields)
    return found


MACHINES = {
    # machine: (object format, arch, symbol prefix, name type)
    "i386": ("COFF-i386", "i386", "_", "noprefix"),
    "x86-64": ("COFF-x86-64", "x86_64", "", "name"),
}


def check(library, exports, found, fail, machine="i386"):
    object_format, arch, prefix, name_type = MACHINES[machine]
    imp = "__imp_" + prefix
    imports = {}
    for member in found:
        if member.get("Format") != "COFF-import-file":
            if member.get("Format") != object_format or member.get("Arch") != arch:
                fail(f"member {member['File']} is {member.get('Format')}, expected {object_format}")
            continue
        symbols = member["Symbol"]
        names = {s[len(imp):] for s in symbols if s.startswith(imp)}
        if len(names) != 1:
            fail(f"import member with symbols {symbols}: expected one {imp}Name")
            continue
        name = names.pop()
        if name in imports:
            fail(f"{name} is imported by two members")
        imports[name] = member
        if member["File"] != library:
            fail(f"{name}: imported from {member['File']}, expected {library}")
        if sorted(symbols) != sorted([f"{prefix}{name}", f"{imp}{name}"]):
            fail(f"{name}: symbols {symbols}, expected {prefix}{name} and {imp}{name} (cdecl)")
        if member.get("Type") != "code":
            fail(f"{name}: type {member.get('Type')}, expected code")
        if member.get("Name type") != name_type:
            fail(f"{name}: name type {member.get('Name type')}, expected {name_type} "
                 f"(the loader looks up the plain export name)")
    for name in sorted(set(exports) - set(imports)):
        fail(f"{name}: exported by the .def, but the import library has no member for it")
    for name in sorted(set(imports) - set(exports)):
        fail(f"{name}: in the import library, but not an export of the .def")
    return sorted(imports)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readobj", required=True, help="llvm-readobj")
    parser.add_argument("--lib", required=True, help="the import library")
    parser.add_argument("--def", dest="def_file", required=True)
    parser.add_argument("--machine", choices=sorted(MACHINES), default="i386")
    args = parser.parse_args()

    library, exports = read_def(args.def_file)
    output = subprocess.run([args.readobj, args.lib], check=True, capture_output=True, text=True).stdout
    failures = []
    imported = check(library, exports, members(output), failures.append, args.machine)
    for message in failures:
        print(f"FAIL {args.lib}: {message}")
    if failures:
        return 1
    print(f"OK {args.lib}: {library}, {len(imported)} imports: {' '.join(imported)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
