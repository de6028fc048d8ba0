#!/usr/bin/env python3
"""Reads the VERSIONINFO resource back from a built PE DLL and checks it.

The DLL is parsed here directly (PE headers, the .rsrc directory tree, the
VS_VERSIONINFO block tree), without the tools that wrote the resource:
  - exactly one version resource;
  - VS_FIXEDFILEINFO: signature, FILEVERSION and PRODUCTVERSION equal to
    --version (missing parts are 0), file type DLL;
  - StringFileInfo: FileVersion and ProductVersion equal to --version,
    OriginalFilename, InternalName, ProductName and LegalCopyright as given, a non-empty
    FileDescription;
  - VarFileInfo: the translation names the string table's language and
    code page.
"""
import argparse
import struct
import sys

RT_VERSION = 16
VFT_DLL = 2
FIXED_SIGNATURE = 0xFEEF04BD


class BadFile(Exception):
    pass


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def resource_section(data):
    """The bytes of the resource data directory and a function mapping an RVA
    to a file offset."""
    if data[:2] != b"MZ":
        raise BadFile("no MZ header")
    pe = u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise BadFile("no PE signature")
    coff = pe + 4
    sections = u16(data, coff + 2)
    optional = coff + 20
    optional_size = u16(data, coff + 16)
    # The data directories follow the optional header's fixed part, which
    # is 16 bytes longer in PE32+ (64-bit) than in PE32.
    magic = u16(data, optional)
    if magic not in (0x10B, 0x20B):
        raise BadFile("neither PE32 nor PE32+")
    fixed = 96 if magic == 0x10B else 112
    directory_count = u32(data, optional + fixed - 4)
    if directory_count <= 2:
        raise BadFile("no resource data directory")
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, optional + fixed + 2 * 8)
    if rsrc_rva == 0 or rsrc_size == 0:
        raise BadFile("no resources")
    table = optional + optional_size
    spans = []
    for i in range(sections):
        entry = table + 40 * i
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, entry + 8)
        spans.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def to_offset(rva):
        for address, size, pointer in spans:
            if address <= rva < address + size:
                return pointer + rva - address
        raise BadFile(f"RVA {rva:#x} lies in no section")

    return to_offset(rsrc_rva), to_offset


def directory_entries(data, base, offset):
    """(id or None for named entries, is_directory, target offset) of one
    IMAGE_RESOURCE_DIRECTORY."""
    named, ids = u16(data, base + offset + 12), u16(data, base + offset + 14)
    entries = []
    for i in range(named + ids):
        entry = base + offset + 16 + 8 * i
        name, target = u32(data, entry), u32(data, entry + 4)
        entries.append((None if name & 0x80000000 else name, bool(target & 0x80000000), target & 0x7FFFFFFF))
    return entries


def version_resources(data):
    base, to_offset = resource_section(data)
    found = []
    for type_id, is_dir, target in directory_entries(data, base, 0):
        if type_id != RT_VERSION:
            continue
        if not is_dir:
            raise BadFile("RT_VERSION entry is not a directory")
        for _, name_is_dir, name_target in directory_entries(data, base, target):
            leaves = directory_entries(data, base, name_target) if name_is_dir else [(None, False, name_target)]
            for _, leaf_is_dir, leaf in leaves:
                if leaf_is_dir:
                    raise BadFile("unexpected fourth level in the resource tree")
                rva, size = u32(data, base + leaf), u32(data, base + leaf + 4)
                start = to_offset(rva)
                found.append(data[start:start + size])
    return found


def align4(offset):
    return (offset + 3) & ~3


def parse_block(blob, offset):
    """One version block: (key, value type, value bytes, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", blob, offset)
    end = offset + length
    if length < 6 or end > len(blob):
        raise BadFile(f"version block at {offset} has a bad length {length}")
    key_start = offset + 6
    key_end = key_start
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise BadFile("unterminated block key")
    key = blob[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = blob[value_start:value_start + value_bytes]
    children = []
    child = align4(value_start + value_bytes)
    while child < end:
        block = parse_block(blob, child)
        children.append(block)
        child = align4(block[4])
    return key, value_type, value, children, end


def text(value):
    return value.decode("utf-16-le").rstrip("\0")


def version_numbers(version):
    parts = [int(p) for p in version.split(".")]
    if not 1 <= len(parts) <= 4 or any(not 0 <= p <= 0xFFFF for p in parts):
        sys.exit(f"--version {version}: expected 1 to 4 numbers from 0 to 65535")
    return parts + [0] * (4 - len(parts))


def check(blob, args, fail):
    key, _, fixed, children, _ = parse_block(blob, 0)
    if key != "VS_VERSION_INFO":
        fail(f"root block is '{key}', expected VS_VERSION_INFO")
    if len(fixed) != 52 or u32(fixed, 0) != FIXED_SIGNATURE:
        fail("no VS_FIXEDFILEINFO with signature 0xFEEF04BD")
        return
    major, minor, patch, tweak = version_numbers(args.version)
    expected = ((major << 16) | minor, (patch << 16) | tweak)
    for name, index in (("FILEVERSION", 8), ("PRODUCTVERSION", 16)):
        ms, ls = u32(fixed, index), u32(fixed, index + 4)
        if (ms, ls) != expected:
            fail(f"{name} is {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}, "
                 f"expected {major}.{minor}.{patch}.{tweak}")
    if u32(fixed, 36) != VFT_DLL:
        fail(f"file type is {u32(fixed, 36)}, expected VFT_DLL ({VFT_DLL})")

    blocks = {child[0]: child for child in children}
    string_info = blocks.get("StringFileInfo")
    if not string_info or len(string_info[3]) != 1:
        fail("expected a StringFileInfo block with exactly one string table")
        return
    table = string_info[3][0]
    strings = {entry[0]: text(entry[2]) for entry in table[3]}
    expected_strings = {
        "FileVersion": args.version,
        "ProductVersion": args.version,
        "OriginalFilename": args.original_filename,
        "InternalName": args.internal_name,
        "ProductName": args.product_name,
        "LegalCopyright": args.legal_copyright,
    }
    for name, value in expected_strings.items():
        if strings.get(name) != value:
            fail(f"{name} is {strings.get(name)!r}, expected {value!r}")
    if not strings.get("FileDescription"):
        fail("FileDescription is missing or empty")

    var_info = blocks.get("VarFileInfo")
    translations = [c for c in (var_info[3] if var_info else []) if c[0] == "Translation"]
    if len(translations) != 1 or len(translations[0][2]) != 4:
        fail("expected one Translation entry in VarFileInfo")
        return
    language, code_page = struct.unpack("<HH", translations[0][2])
    if table[0].upper() != f"{language:04X}{code_page:04X}":
        fail(f"string table '{table[0]}' does not match the translation {language:04X}{code_page:04X}")
    return strings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--original-filename", required=True)
    parser.add_argument("--internal-name", required=True)
    parser.add_argument("--product-name", required=True)
    parser.add_argument("--legal-copyright", required=True)
    args = parser.parse_args()

    failures = []
    strings = None
    try:
        with open(args.binary, "rb") as f:
            data = f.read()
        resources = version_resources(data)
        if len(resources) != 1:
            failures.append(f"{len(resources)} version resources, expected 1")
        else:
            strings = check(resources[0], args, failures.append)
    except (BadFile, struct.error, UnicodeDecodeError) as error:
        failures.append(f"cannot read the version resource: {error}")

    for message in failures:
        print(f"FAIL {args.binary}: {message}")
    if failures:
        return 1
    print(f"OK {args.binary}: version {args.version}, {strings}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
