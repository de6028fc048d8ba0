#!/usr/bin/env python3
"""Checks an MSVC import library (<name>.lib) against its .def file, from what
llvm-readobj reports for each archive member:
  - every object member is COFF i386;
  - one short import member per .def export, naming the DLL of the .def's
    LIBRARY line, of type code, with the cdecl symbols _Name and __imp__Name
    and nothing else, imported by name without the leading underscore
    ("noprefix": the loader looks up the plain export name);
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


def check(library, exports, found, fail):
    imports = {}
    for member in found:
        if member.get("Format") != "COFF-import-file":
            if member.get("Format") != "COFF-i386" or member.get("Arch") != "i386":
                fail(f"member {member['File']} is {member.get('Format')}, expected COFF-i386")
            continue
        symbols = member["Symbol"]
        names = {s[len("__imp__"):] for s in symbols if s.startswith("__imp__")}
        if len(names) != 1:
            fail(f"import member with symbols {symbols}: expected one __imp__Name")
            continue
        name = names.pop()
        if name in imports:
            fail(f"{name} is imported by two members")
        imports[name] = member
        if member["File"] != library:
            fail(f"{name}: imported from {member['File']}, expected {library}")
        if sorted(symbols) != sorted([f"_{name}", f"__imp__{name}"]):
            fail(f"{name}: symbols {symbols}, expected _{name} and __imp__{name} (cdecl)")
        if member.get("Type") != "code":
            fail(f"{name}: type {member.get('Type')}, expected code")
        if member.get("Name type") != "noprefix":
            fail(f"{name}: name type {member.get('Name type')}, expected noprefix "
                 f"(the loader looks up the symbol without its leading underscore)")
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
    args = parser.parse_args()

    library, exports = read_def(args.def_file)
    output = subprocess.run([args.readobj, args.lib], check=True, capture_output=True, text=True).stdout
    failures = []
    imported = check(library, exports, members(output), failures.append)
    for message in failures:
        print(f"FAIL {args.lib}: {message}")
    if failures:
        return 1
    print(f"OK {args.lib}: {library}, {len(imported)} imports: {' '.join(imported)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
