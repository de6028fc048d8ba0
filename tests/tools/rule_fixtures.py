#!/usr/bin/env python3
"""Every rule of the binary checks fails on a file made wrong in its one way.

Copies a good built file, changes one thing in the copy (a header field, a
flag, a name, planted key bytes), runs the check that the build runs on the
good file, with the same arguments, on the copy, and expects it to fail with
that rule's message. The good file itself must pass first, so that each
failure comes from the change. Which fixtures apply follows from the
arguments the build gives (CFG fields are checked one way with --guard-flags
and another without, CET only with --cet). Prints one line per fixture; any
fixture that the check passes, or that cannot be made, fails the test.

    rule_fixtures.py --check <command|...> --work <dir> [--pe-dll <dll> --exports-check <args|...>
        --hardening-check <args|...> --windows-version-check <args|...>]
        [--version-resource-check <args|...>] [--elf-library <.so> --exports-check <args|...>]
        [--object <obj> --objects-check <args|...>] [--import-library <lib> --import-library-check <args|...>]
        [--archive <zip> --archive-check <args|...> --build-marks-check <args|...>]
        [--pdb-file <pdb> --pdb-check <args|...>] [--debug-file <.debug> --debug-sources-check <args|...>]
        [--key-scan-binary <file> --key-scan-object <obj> --key-scan-settings <build_settings.h>]
        [--nupkg-check <args|...>] [--abi-check <args|...>] [--versions-check <args|...>]

The last three are the whole arguments of their check, the files among them:
each fixture copies the one file that its option names.
"""
import argparse
import hashlib
import io
import os
import re
import struct
import subprocess
import sys
import tarfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import binary_check  # noqa: E402
from binary_check import pefile  # noqa: E402


class CannotMake(Exception):
    """The good file lacks what the fixture changes."""


class NotApplicable(Exception):
    """The fixture is for another kind of file."""


class Fixture:
    """What a maker may give in place of the bytes alone: the file's name
    (the good file's by default) and extra(folder), the arguments added to
    the check's, which may name files it writes in the fixture's folder."""

    def __init__(self, data, name=None, extra=None):
        self.data, self.name, self.extra = data, name, extra


def replace_all(data, old, new):
    if len(old) != len(new):
        raise ValueError("in-place replacement of another length")
    if old not in data:
        raise CannotMake(f"{old!r} is not in the file")
    return data.replace(old, new)


# --- PE fixtures: pefile edits of the good DLL -----------------------------

def pe_edit(edit):
    """A fixture maker from edit(pe), which changes the parsed image; the
    bytes written back."""
    def make(data, args):
        pe = pefile.PE(data=data)
        edit(pe, args)
        return pe.write()
    return make


def set_directory(pe, name, rva, size):
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY[f"IMAGE_DIRECTORY_ENTRY_{name}"]]
    entry.VirtualAddress, entry.Size = rva, size


def text_section(pe):
    return next(s for s in pe.sections if s.Characteristics & 0x20000000)  # IMAGE_SCN_MEM_EXECUTE


def flip_guard_flags(pe, args):
    config = binary_check.load_config_of(pe)
    if config is None or not hasattr(config, "GuardFlags"):
        raise CannotMake("no GuardFlags in the load config")
    # With CFG: drop CF_LONGJUMP_TABLE_PRESENT (0x10000); without: claim
    # CF_INSTRUMENTED (0x100). The stride bits (top four) stay.
    config.GuardFlags ^= 0x10000 if has(args, "--guard-flags") else 0x100


def writable_guard_section(pe, args):
    va = binary_check.load_config_field(pe, "GuardCFCheckFunctionPointer")
    section = pe.get_section_by_rva(binary_check.rva_of(pe, va)) if va else None
    if section is None:
        raise CannotMake("no section holds GuardCFCheckFunctionPointer")
    section.Characteristics |= binary_check.SCN_MEM_WRITE


X86_FAST_FAIL = b"\xb9\x02\x00\x00\x00\xcd\x29"  # mov $2, %ecx; int $0x29


def x86_code(data):
    if pefile.PE(data=data, fast_load=True).FILE_HEADER.Machine not in (0x14C, 0x8664):
        raise NotApplicable()


def fast_fail_code(data, args):
    # The code 3 in place of 2 (x86, x64).
    x86_code(data)
    return replace_all(data, X86_FAST_FAIL, X86_FAST_FAIL.replace(b"\x02", b"\x03"))


def no_fast_fail(data, args):
    # The int $0x29 made two nops (x86, x64).
    x86_code(data)
    return replace_all(data, X86_FAST_FAIL, X86_FAST_FAIL[:5] + b"\x90\x90")


def fast_fail_falls_through(data, args):
    # The jump back after the int $0x29 made two nops (x86, x64).
    x86_code(data)
    return replace_all(data, X86_FAST_FAIL + b"\xeb\xf7", X86_FAST_FAIL + b"\x90\x90")


def other_magic(data, args):
    """The optional header's magic of the other width (PE32 for PE32+ and
    back), in the file's bytes (pefile would write the header it parsed)."""
    pe = pefile.PE(data=data, fast_load=True)
    at = pe.OPTIONAL_HEADER.get_file_offset()
    out = bytearray(data)
    struct.pack_into("<H", out, at, 0x20B if pe.OPTIONAL_HEADER.Magic == 0x10B else 0x10B)
    return bytes(out)


def guard_check_pointer(value):
    """GuardCFCheckFunctionPointer made value(pe)."""
    def edit(pe, args):
        config = binary_check.load_config_of(pe)
        if not getattr(config, "GuardCFCheckFunctionPointer", 0):
            raise CannotMake("no GuardCFCheckFunctionPointer")
        config.GuardCFCheckFunctionPointer = value(pe)
    return edit


def set_cet(data, args):
    """CET_COMPAT set: in the EX_DLLCHARACTERISTICS entry, or where the
    build has none, in a debug entry made one (its first data byte made
    odd, in the file's bytes: pefile would write a CodeView entry back), or
    where the DLL has no debug directory (MinGW), in one planted in the
    slack of its read-only data."""
    pe = pefile.PE(data=data)
    entries = binary_check.debug_entries(pe, "EX_DLLCHARACTERISTICS")
    if not entries:
        entries = [e for e in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []) if e.struct.SizeOfData >= 4][:1]
        if not entries:
            return plant_cet_entry(pe)
        entries[0].struct.Type = pefile.DEBUG_TYPE["IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS"]
    out = bytearray(pe.write())
    for entry in entries:
        out[entry.struct.PointerToRawData] |= binary_check.CET_COMPAT
    return bytes(out)


def plant_cet_entry(pe):
    """A debug directory of one EX_DLLCHARACTERISTICS entry (28 bytes) and
    its data (4 bytes, CET_COMPAT), after the end of a read-only data
    section, within its raw size; the section's virtual size grown over
    them."""
    section = next((s for s in pe.sections if not s.Characteristics & (0x20000000 | binary_check.SCN_MEM_WRITE)
                    and s.Characteristics & 0x40 and s.SizeOfRawData - (s.Misc_VirtualSize + 3 & ~3) >= 32), None)
    if section is None:
        raise CannotMake("no debug entry, and no room for one")
    start = section.Misc_VirtualSize + 3 & ~3
    rva, offset = section.VirtualAddress + start, section.PointerToRawData + start
    section.Misc_VirtualSize = start + 32
    set_directory(pe, "DEBUG", rva, 28)
    out = bytearray(pe.write())
    type_ = pefile.DEBUG_TYPE["IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS"]
    struct.pack_into("<IIHHIIIII", out, offset, 0, 0, 0, 0, type_, 4, rva + 28, offset + 28, binary_check.CET_COMPAT)
    return bytes(out)


def unwind(pe, args):
    if has(args, "--unwind"):
        set_directory(pe, "EXCEPTION", 0, 0)
    else:
        set_directory(pe, "EXCEPTION", text_section(pe).VirtualAddress, 12)


def clear_cet(pe, args):
    entries = binary_check.debug_entries(pe, "EX_DLLCHARACTERISTICS")
    if not entries:
        raise CannotMake("no EX_DLLCHARACTERISTICS debug entry")
    for entry in entries:
        rva = entry.struct.AddressOfRawData
        value = struct.unpack("<I", pe.get_data(rva, 4))[0]
        pe.set_dword_at_rva(rva, value & ~binary_check.CET_COMPAT)


def rename_export(rename):
    def edit(pe, args):
        symbol = next(e for e in pe.DIRECTORY_ENTRY_EXPORT.symbols if e.name)
        new = rename(symbol.name)
        pe.set_bytes_at_offset(symbol.name_offset, new)
    return edit


def rename_import(pe, args):
    entry = next(i for dll in pe.DIRECTORY_ENTRY_IMPORT for i in dll.imports if i.name)
    pe.set_bytes_at_offset(entry.name_offset, entry.name[:-1] + b"_")


def plant_tls(pe, args):
    # A TLS directory over the start of the data section, as a DLL with
    # thread-local data or TLS callbacks would have.
    data = next(s for s in pe.sections if s.Characteristics & 0x40 and not s.Characteristics & 0x20000000)
    set_directory(pe, "TLS", data.VirtualAddress, 0x18 if pe.OPTIONAL_HEADER.Magic == 0x10B else 0x28)


def has(args, option):
    return option in args or any(a.startswith(option + "=") for a in args)


def setattr_edit(where, field, value):
    def edit(pe, args):
        obj = pe.FILE_HEADER if where == "file" else pe.OPTIONAL_HEADER
        setattr(obj, field, value(getattr(obj, field)))
    return edit


def fixed_info(change):
    def edit(pe, args):
        change(pe.VS_FIXEDFILEINFO[0])
    return edit


def utf16(text):
    return text.encode("utf-16-le")


def version_text(old, new):
    """A text of the version resource (a name or the string table's
    language and code page) changed in place."""
    def make(data, args):
        return replace_all(data, utf16(old), utf16(new))
    return make


def special_build_string(data, args):
    """The SpecialBuild string under another name (a demonstration build
    has one)."""
    if not option(args, "--special-build"):
        raise NotApplicable()
    return version_text("SpecialBuild", "SpecialBuilc")(data, args)


def string_table_language(data, args):
    pe = pefile.PE(data=data)
    language = binary_check.text(next(t.LangID for b in pe.FileInfo[0] for t in getattr(b, "StringTable", [])))
    return replace_all(data, utf16(language), utf16(language[:-1] + ("1" if language[-1] != "1" else "2")))


def load_config_edit(change):
    def edit(pe, args):
        config = binary_check.load_config_of(pe)
        if config is None:
            raise CannotMake("no load config")
        change(pe, config)
    return edit


def change_cookie(pe, config):
    width = 8 if pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS else 4
    rva = binary_check.rva_of(pe, config.SecurityCookie)
    value = int.from_bytes(pe.get_data(rva, width), "little")
    if width == 8:
        pe.set_qword_at_rva(rva, value ^ 1)
    else:
        pe.set_dword_at_rva(rva, value ^ 1)


def move_dwords(table):
    """A fixture maker: the 4-byte RVAs in the table that table(pe) gives
    ((RVA of the table, its size, the stride)) that are those of an export
    are moved one byte on, in the file's bytes (pefile would write its own
    parse of the exception directory back over them)."""
    def make(data, args):
        pe = pefile.PE(data=data)
        rva, size, stride = table(pe)
        exports = {e.address for e in pe.DIRECTORY_ENTRY_EXPORT.symbols}
        out = bytearray(data)
        moved = 0
        for at in range(rva, rva + size - stride + 1, stride):
            offset = pe.get_offset_from_rva(at)
            value = struct.unpack_from("<I", out, offset)[0]
            if value in exports:
                struct.pack_into("<I", out, offset, value + 1)
                moved += 1
        if not moved:
            raise CannotMake("no entry of the table is an export")
        return bytes(out)
    return make


def unwind_table(pe):
    rva, size = binary_check.directory(pe, "EXCEPTION")
    return rva, size, binary_check.PDATA_ENTRY_SIZE[pe.FILE_HEADER.Machine]


def guard_table(pe):
    count = binary_check.load_config_field(pe, "GuardCFFunctionCount")
    stride = 4 + (binary_check.load_config_field(pe, "GuardFlags") >> 28)
    rva = binary_check.rva_of(pe, binary_check.load_config_field(pe, "GuardCFFunctionTable"))
    return rva, count * stride, stride


# (rule, check, applies(args of that check), maker(data, args), the FAIL message)
PE_FIXTURES = [
    ("machine", "exports", None, pe_edit(setattr_edit("file", "Machine", lambda m: 0x1C4)), r"machine 0x1c4"),
    ("entry point", "exports", None,
     pe_edit(lambda pe, a: setattr(pe.OPTIONAL_HEADER, "AddressOfEntryPoint", text_section(pe).VirtualAddress)),
     r"the DLL has an entry point"),
    ("optional header magic", "exports", lambda a: has(a, "--magic"), other_magic,
     r"optional header magic is [0-9a-f]+, expected"),
    ("export table", "exports", None, pe_edit(lambda pe, a: set_directory(pe, "EXPORT", 0, 0)),
     r"no export table"),
    ("TLS directory", "exports", None, pe_edit(plant_tls), r"the DLL has a TLS directory"),
    ("image version", "exports", None, pe_edit(setattr_edit("optional", "MajorImageVersion", lambda v: v + 1)),
     r"image version is"),
    ("decorated names", "exports", None, pe_edit(rename_export(lambda n: b"_" + n[1:])),
     r"decorated export name: _"),
    ("exports by name and ordinal", "exports", None,
     pe_edit(lambda pe, a: setattr(pe.DIRECTORY_ENTRY_EXPORT.struct, "Base", pe.DIRECTORY_ENTRY_EXPORT.struct.Base + 1)),
     r"exports by name and ordinal are"),
    ("imports", "exports", None, pe_edit(rename_import), r"imports \{.*\}, expected exactly"),
    ("export address table", "exports", None,
     pe_edit(lambda pe, a: setattr(pe.DIRECTORY_ENTRY_EXPORT.struct, "NumberOfFunctions",
                                   pe.DIRECTORY_ENTRY_EXPORT.struct.NumberOfFunctions + 1)),
     r"export address table has \d+ entries, expected"),
    ("load config size", "hardening", None,
     pe_edit(load_config_edit(lambda pe, c: setattr(c, "Size", c.Size - 4))), r"load config directory 0x[0-9a-f]+ of"),
    ("loader-set cookie", "hardening", None, pe_edit(load_config_edit(change_cookie)),
     r"SecurityCookie 0x[0-9a-f]+ holds 0x[0-9a-f]+, expected a cookie in the image holding the loader's default"),
    ("CFG function table", "hardening", lambda a: has(a, "--guard-flags"),
     pe_edit(load_config_edit(lambda pe, c: setattr(c, "GuardCFFunctionCount", 0))),
     r"GuardCFFunctionCount 0, table of 0 entries"),
    ("CFG export call targets", "hardening", lambda a: has(a, "--guard-flags"),
     move_dwords(guard_table), r"the export at 0x[0-9a-f]+ is not a valid call target"),
    ("unwind entries at the exports", "hardening", lambda a: has(a, "--unwind"), move_dwords(unwind_table),
     r"no unwind entry starts at the export"),
    ("no fast-fail", "hardening", None,
     no_fast_fail, r"no __fastfail in the code"),
    ("DllCharacteristics", "hardening", None,
     pe_edit(setattr_edit("optional", "DllCharacteristics", lambda v: v & ~0x100)),
     r"DllCharacteristics \[.*\], expected exactly"),
    ("CFG flags", "hardening", lambda a: has(a, "--guard-flags"), pe_edit(flip_guard_flags),
     r"GuardFlags 0x[0-9a-f]+, expected"),
    ("CFG fields without CFG", "hardening", lambda a: not has(a, "--guard-flags"), pe_edit(flip_guard_flags),
     r"Control Flow Guard fields set"),
    ("guard pointers read-only", "hardening", lambda a: has(a, "--guard-flags"), pe_edit(writable_guard_section),
     r"GuardCFCheckFunctionPointer 0x[0-9a-f]+ lies in the writable section"),
    ("CFG check function pointer", "hardening", lambda a: has(a, "--guard-flags"),
     pe_edit(guard_check_pointer(lambda pe: 0)), r"no GuardCFCheckFunction pointer"),
    ("guard pointers in a section", "hardening", lambda a: has(a, "--guard-flags"),
     pe_edit(guard_check_pointer(lambda pe: pe.OPTIONAL_HEADER.ImageBase + pe.OPTIONAL_HEADER.SizeOfImage + 0x1000)),
     r"GuardCFCheckFunctionPointer 0x[0-9a-f]+ lies in no section"),
    ("fast-fail code", "hardening", None, fast_fail_code, r"__fastfail without code 2 set just before it"),
    ("fast-fail never returns", "hardening", None, fast_fail_falls_through,
     r"__fastfail at 0x[0-9a-f]+ falls through"),
    ("unwind data", "hardening", lambda a: has(a, "--unwind"), pe_edit(unwind), r"no unwind data"),
    ("no unwind data", "hardening", lambda a: not has(a, "--unwind"), pe_edit(unwind),
     r"exception directory 0x[0-9a-f]+ of 12 bytes, where this machine wants no unwind data"),
    ("CET", "hardening", lambda a: has(a, "--cet"), pe_edit(clear_cet), r"CET_COMPAT missing"),
    ("no CET", "hardening", lambda a: not has(a, "--cet"), set_cet, r"CET_COMPAT present, expected none"),
    ("version resource: FILEVERSION", "version-resource", None,
     pe_edit(fixed_info(lambda f: setattr(f, "FileVersionMS", f.FileVersionMS + 0x10000))), r"FILEVERSION is"),
    ("version resource: file type", "version-resource", None,
     pe_edit(fixed_info(lambda f: setattr(f, "FileType", 1))), r"file type is 0x1, expected VFT_DLL"),
    ("version resource: special build flag", "version-resource", None,
     pe_edit(fixed_info(lambda f: setattr(f, "FileFlags", f.FileFlags ^ binary_check.VS_FF_SPECIALBUILD))),
     r"FILEFLAGS 0x[0-9a-f]+: VS_FF_SPECIALBUILD"),
    ("version resource: strings", "version-resource", None, version_text("InternalName", "InternalNamf"),
     r"InternalName is None"),
    ("version resource: SpecialBuild string", "version-resource", None, special_build_string,
     r"SpecialBuild is \[\], expected"),
    ("version resource: no other strings", "version-resource", None, version_text("InternalName", "InternalNamf"),
     r"unexpected string InternalNamf"),
    ("version resource: translation", "version-resource", None, string_table_language,
     r"string table '[0-9A-Fa-f]+' does not match the translation"),
    ("version resource: one string table", "version-resource", None, version_text("StringFileInfo", "StringFileInfX"),
     r"string tables \[\], expected exactly one"),
    ("version resource: one translation", "version-resource", None, version_text("Translation", "Translatioo"),
     r"translation is \[\], expected one language and code page"),
    ("Windows version", "windows-version", None,
     pe_edit(setattr_edit("optional", "MajorOperatingSystemVersion", lambda v: v + 1)),
     r"OperatingSystem version is"),
]


# --- pdb and debug-sources fixtures ----------------------------------------

def pdb_named_with_folder(data, args):
    pdb = os.path.basename(option(args, "--pdb")).encode()
    return replace_all(data, pdb + b"\0", b"d/" + pdb[2:] + b"\0")


def other_guid(pe, args):
    entry = binary_check.codeview(pe)
    entry.Signature_Data1 ^= 1


def plant_path(data, args):
    """The first of the folders that the file may not name, appended."""
    return data + b"\0" + option(args, "--no-path").split(",")[0].encode() + b"/lumedra/src/lumedra.cpp\0"


def other_checksum(data, args):
    """The SHA-256 that the .pdb records for a compiled source, changed."""
    source = os.path.join(option(args, "--source-dir"), option(args, "--compiled").split(",")[0])
    digest = hashlib.sha256(binary_check.read_bytes(source)).digest()
    return replace_all(data, digest, digest[:-1] + bytes([digest[-1] ^ 1]))


def checksum_kind(data, args):
    """The kind of the checksum that the .pdb records for a compiled source
    (size 32, kind 3: SHA-256) made MD5 (kind 1)."""
    source = os.path.join(option(args, "--source-dir"), option(args, "--compiled").split(",")[0])
    digest = hashlib.sha256(binary_check.read_bytes(source)).digest()
    return replace_all(data, b"\x20\x03" + digest, b"\x20\x01" + digest)


def renamed_source(data, args):
    """The library's source file renamed in the line tables: a path of the
    checkout that is no file."""
    return replace_all(data, b"lumedra.cpp\0", b"lumedrX.cpp\0")


# An S_COMPILE3 record: its kind, flags (4 bytes), machine (2), eight
# version numbers (16), the compiler's name.
COMPILE3 = re.compile(rb"(?s)\x3c\x11.{22}[ -~]{4,}\0")


def without_compile_records(first_only):
    """The S_COMPILE3 records (or the first, the first module's) made
    S_COMPILE2 records, which the check does not take for them."""
    def make(data, args):
        out = bytearray(data)
        found = [m.start() for m in COMPILE3.finditer(data)]
        if not found:
            raise CannotMake("no S_COMPILE3 record")
        for at in found[:1] if first_only else found:
            out[at:at + 2] = b"\x16\x11"
        return bytes(out)
    return make


def not_rsds(data, args):
    """The CodeView entry's signature RSDS made RSDX, in the file's bytes."""
    pe = pefile.PE(data=data)
    at = binary_check.debug_entries(pe, "CODEVIEW")[0].struct.PointerToRawData
    if data[at:at + 4] != b"RSDS":
        raise CannotMake("the CodeView entry is not RSDS")
    return data[:at + 3] + b"X" + data[at + 4:]


def asked_for_source_link(data, args):
    """The good .pdb, checked as if the build had asked for a SourceLink
    stream (a build without CORVANELUMEDRA_SOURCE_URL gets none)."""
    if option(args, "--source-link"):
        raise NotApplicable()
    return Fixture(data, extra=lambda folder: ["--source-link=https://sources.invalid/commit/"])


# (rule, the file changed: dll or pdb, maker, the FAIL message)
PDB_FIXTURES = [
    ("pdb: an RSDS entry", "dll", not_rsds, r"CodeView entry is not RSDS"),
    ("pdb: named by file name alone", "dll", pdb_named_with_folder, r"the debug entry names 'd/\S+', expected the file name"),
    ("pdb: the same GUID and age", "dll", pe_edit(other_guid), r"the DLL wants GUID \S+ age \d+, \S+ has"),
    ("pdb: no build path in the DLL", "dll", plant_path, r"holds the path"),
    ("pdb: SHA-256 of the checkout's file", "pdb", other_checksum, r"SHA-256 [0-9A-Fa-f]+ is not that of"),
    ("pdb: SHA-256 checksums", "pdb", checksum_kind, r"\S+: checksum MD5, expected SHA-256"),
    ("pdb: compile records", "pdb", without_compile_records(True), r"module \S+ has no compile record"),
    ("pdb: the --compiled sources' compile records", "pdb", without_compile_records(False),
     r"no module compiled from \S+ with a compile record"),
    ("pdb: the SourceLink stream asked for", "pdb", asked_for_source_link, r"SourceLink stream None, expected"),
]

def renamed_symbol(data, args):
    """The first export's symbol (and every other use of its name) renamed
    in the .debug file."""
    name = option(args, "--exports").split(",")[0].split("=")[0].encode()
    return replace_all(data, name, name[:-1] + bytes([name[-1] ^ 1]))


def absolute_source_folder(data, args):
    """The line table's folder of the library's sources made an absolute
    path (/umedra/src for lumedra/src)."""
    return replace_all(data, b"\0lumedra/src\0", b"\0/umedra/src\0")


DEBUG_SOURCES_FIXTURES = [
    ("debug sources: a symbol for each export", renamed_symbol, r"no symbol for the export \w+"),
    ("debug sources: paths relative to the checkout", absolute_source_folder,
     r"\w+ resolves to '[^']*', expected a path relative to the checkout"),
    ("debug sources: no build path", plant_path, r"holds the path"),
    ("debug sources: files of the checkout", renamed_source, r"\w+ resolves to '[^']*', which is no file of"),
]


# --- ELF fixtures: byte edits of the good shared library -------------------

ELF_FIXTURES = [
    ("ELF NEEDED", "exports", None, lambda data, a: replace_all(data, b"libc.so.6\0", b"libm.so.6\0"),
     r"needs \['libm\.so\.6'\], expected only libc\.so\.6"),
    ("ELF dynamic symbols", "exports", None,
     lambda data, a: replace_all(data, b"\0encrypt\0", b"\0encrypx\0"), r"dynamic symbols are \[.*'encrypx'"),
]


# --- object fixtures: byte edits of a good object file ----------------------

def coff_only(data, name):
    """The section .text renamed name (8 bytes, the whole name field of a
    COFF section header)."""
    if data[:4] == b"\x7fELF":
        raise NotApplicable()
    return replace_all(data, b".text\0\0\0", name)


OBJECT_FIXTURES = [
    # A section of thread-local data (the section name .text renamed).
    ("constructor or TLS sections", "objects", None, lambda data, a: replace_all(data, b".text\0", b".tbss\0"),
     r"has a \.tbss section"),
    # COFF: the code's section renamed as the MSVC-style compilers name the
    # lists of C++ initializers and of TLS callbacks.
    ("C++ initializer section", "objects", None, lambda data, a: coff_only(data, b".CRT$XCU"),
     r"has a \.CRT\$XCU section"),
    ("TLS callback section", "objects", None, lambda data, a: coff_only(data, b".CRT$XLB"),
     r"has a \.CRT\$XLB section"),
    # decrypt renamed DllMain: the same length, defined in its section (a
    # COFF name of 8 bytes, _decrypt, has no terminator).
    ("DllMain", "objects", None, lambda data, a: replace_all(data, b"decrypt", b"DllMain"),
     r"defines an entry hook \(DllMain\)"),
]


# --- import-library fixtures: byte edits of the good import library --------

def archive_members(data):
    """(offset, size) of each member's data in an ar archive."""
    if not data.startswith(b"!<arch>\n"):
        raise CannotMake("not an ar archive")
    at, members = 8, []
    while at + 60 <= len(data):
        size = int(data[at + 48:at + 58].decode().strip())
        members.append((at + 60, size))
        at += 60 + size + (size & 1)
    return members


SHORT_IMPORT = b"\x00\x00\xff\xff"


def first_import_member(data):
    offset = next((o for o, _ in archive_members(data) if data[o:o + 4] == SHORT_IMPORT), None)
    if offset is None:
        raise CannotMake("no short import member")
    return offset


def import_type(change):
    """The first short import member's type field (bits 0-1 the type, 2-4
    the name type) changed."""
    def make(data, args):
        out = bytearray(data)
        offset = first_import_member(data) + 18
        field = struct.unpack_from("<H", out, offset)[0]
        struct.pack_into("<H", out, offset, change(field, has(args, "--decorated")))
        return bytes(out)
    return make


def other_machine(data, args):
    """The object members (the import descriptors) made for ARMNT."""
    out = bytearray(data)
    machine = int(args[args.index("--machine") + 1], 0)
    changed = 0
    for offset, _ in archive_members(data):
        if struct.unpack_from("<H", out, offset)[0] == machine and out[offset:offset + 4] != SHORT_IMPORT:
            struct.pack_into("<H", out, offset, 0x1C4)
            changed += 1
    if not changed:
        raise CannotMake("no object member")
    return bytes(out)


def option(args, name):
    for i, arg in enumerate(args):
        if arg == name:
            return args[i + 1]
        if arg.startswith(name + "="):
            return arg[len(name) + 1:]
    raise CannotMake(f"no {name} among the check's options")


def renamed_dll(end):
    """The DLL's name changed where end follows it: b"\\0" in the import
    members' data, b"/" in the archive headers."""
    def make(data, args):
        dll = option(args, "--dll").encode()
        return replace_all(data, dll + end, dll[:-5] + bytes([dll[-5] ^ 1]) + dll[-4:] + end)
    return make


def renamed_export(data, args):
    name = option(args, "--exports").split(",")[-1].split("=")[0].encode()
    return replace_all(data, name + b"\0", name[:-1] + b"_\0")


def duplicate_import(data, args):
    """The first short import member, its header and data, appended once
    more."""
    offset = first_import_member(data)
    size = next(s for o, s in archive_members(data) if o == offset)
    return data + b"\n" * (len(data) & 1) + data[offset - 60:offset + size + (size & 1)]


def undecorated_symbol(data, args):
    """x86: the first short import member's symbol without its leading
    underscore (_decrypt as Xdecrypt), so that no __imp__Name is among its
    symbols."""
    if not has(args, "--decorated"):
        raise NotApplicable()
    out = bytearray(data)
    offset = first_import_member(data) + 20
    if out[offset:offset + 1] != b"_":
        raise CannotMake("the member's symbol has no leading underscore")
    out[offset:offset + 1] = b"X"
    return bytes(out)


IMPORT_LIBRARY_FIXTURES = [
    ("import library: one member per export", duplicate_import, r"\w+ is imported by two members"),
    ("import library: each member's __imp_ symbol", undecorated_symbol,
     r"import member with symbols \[.*\]: expected one __imp_"),
    ("import library: object members' machine", other_machine, r"member .* for machine .*, expected COFF for"),
    ("import library: the DLL named by the members", renamed_dll(b"/"), r"imported from \S+, expected"),
    ("import library: the DLL named in the members' data", renamed_dll(b"\0"), r"the import member names \S+, expected"),
    ("import library: a member for each export", renamed_export, r"\w+: exported by the DLL, but the import library has no member"),
    ("import library: no member but the exports", renamed_export, r"\w+: in the import library, but not an export"),
    ("import library: code", import_type(lambda f, decorated: f & ~0x3 | 1), r"\w+: type data, expected code"),
    ("import library: cdecl symbols", import_type(lambda f, decorated: f & ~0x3 | 1), r"\w+: symbols \[.*\], expected"),
    ("import library: name type", import_type(lambda f, decorated: f & ~0x1C | ((1 if decorated else 2) << 2)),
     r"\w+: name type \w+, expected"),
]


# --- archive and build-marks fixtures: archives rewritten ----------------------

def rezip(change):
    """A fixture maker: the archive (a zip, or a .tar.gz whose links stay
    links) rewritten with change(folder, members), which edits the dict of
    member name -> bytes in place."""
    def make(data, args):
        if data.startswith(b"\x1f\x8b"):
            return retar(data, change)
        return rewrite_zip(data, lambda members: change(next(iter(members)).split("/")[0], members))
    return make


def rewrite_zip(data, change):
    """The zip data rewritten with change(members), which edits the dict of
    member name -> bytes in place."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        members = {info.filename: archive.read(info) for info in archive.infolist()}
    change(members)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in members.items():
            archive.writestr(name, content)
    return out.getvalue()


class Link(str):
    """A symbolic link of a .tar.gz among the members: its target."""


def retar(data, change):
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
        members = {info.name: archive.extractfile(info).read() if info.isfile() else Link(info.linkname)
                   for info in archive.getmembers() if info.isfile() or info.issym()}
    folder = next(iter(members)).split("/")[0]
    change(folder, members)
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as archive:
        for name, content in members.items():
            info = tarfile.TarInfo(name)
            if isinstance(content, Link):
                info.type, info.linkname, info.mode = tarfile.SYMTYPE, content, 0o777
                archive.addfile(info)
            else:
                info.size = len(content)
                info.mode = 0o644
                archive.addfile(info, io.BytesIO(content))
    return out.getvalue()


def first_link(members):
    name = next((n for n, content in members.items() if isinstance(content, Link)), None)
    if name is None:
        raise NotApplicable()
    return name


def link_as_file(folder, members):
    """The first link stored as a copy of the file it leads to."""
    name = target = first_link(members)
    while isinstance(members.get(target), Link):
        target = f"{os.path.dirname(target)}/{members[target]}"
    if target not in members:
        raise CannotMake(f"{name} leads to no file of the archive")
    members[name] = members[target]


def link_elsewhere(folder, members):
    """The first link made to name another file of its folder."""
    name = first_link(members)
    folder_of = os.path.dirname(name)
    other = next((n for n in members if os.path.dirname(n) == folder_of and n != name
                  and os.path.basename(n) != members[name]), None)
    if other is None:
        raise CannotMake(f"no other file beside {name}")
    members[name] = Link(os.path.basename(other))


def member(members, folder, name):
    if f"{folder}/{name}" not in members:
        raise NotApplicable()
    return f"{folder}/{name}"


def edit_member(name, change):
    def edit(folder, members):
        key = member(members, folder, name)
        members[key] = change(members[key])
    return edit


def buildinfo_line(key):
    """The BUILDINFO.txt line key: its value made another."""
    def change(content):
        pattern = re.compile(rb"^(" + re.escape(key.encode()) + rb": )(\S+)", re.M)
        if not pattern.search(content):
            raise CannotMake(f"BUILDINFO.txt has no line {key}")
        return pattern.sub(lambda m: m.group(1) + {b"yes": b"no", b"no": b"yes"}.get(m.group(2), b"0" + m.group(2)),
                           content, count=1)
    return change


def dll_special_build(folder, members):
    # A native DLL of bin/, not the C# binding's assembly.
    name = next((n for n in members if n.lower().endswith(".dll") and n.split("/")[1:2] == ["bin"]), None)
    if name is None:
        raise NotApplicable()
    pe = pefile.PE(data=members[name])
    pe.VS_FIXEDFILEINFO[0].FileFlags ^= binary_check.VS_FF_SPECIALBUILD
    members[name] = bytes(pe.write())


def stale_archive(data, args):
    """A stale archive of the other kind beside the archive: the first
    --absent file's name, in the fixture's folder."""
    stale = os.path.basename(option(args, "--absent"))

    def extra(folder):
        with open(os.path.join(folder, stale), "wb") as f:
            f.write(data)
        return ["--absent", os.path.join(folder, stale)]
    return Fixture(data, extra=extra)


ARCHIVE_FIXTURES = [
    ("archive: one top-level folder", "archive", rezip(lambda f, m: m.update({"elsewhere/x.txt": b"x"})),
     r"entries outside the top-level folder"),
    ("archive: no file but the expected", "archive", rezip(lambda f, m: m.update({f"{f}/extra.txt": b"x"})),
     r"unexpected file in the archive: extra\.txt"),
    ("archive: every expected file", "archive", rezip(lambda f, m: m.pop(member(m, f, "BUILDINFO.txt"))),
     r"missing from the archive: BUILDINFO\.txt"),
    ("archive: members as built", "archive", rezip(edit_member("LICENSE", lambda c: c + b"\n")),
     r"LICENSE differs from"),
    ("archive: README-host's first line", "archive",
     rezip(edit_member("README-host.txt", lambda c: b"Corvane and Lumedra\n" + c.split(b"\n", 1)[1])),
     r"README-host\.txt begins"),
    ("archive: links stay links", "archive", rezip(link_as_file), r"\S+ is no link, expected a link to"),
    ("archive: each link's target", "archive", rezip(link_elsewhere), r"\S+ is a link to \S+, expected a link to"),
    ("archive: no stale archive beside it", "archive", stale_archive, r"\S+ is still there beside"),
    ("build marks: BUILDINFO.txt", "build-marks", rezip(lambda f, m: m.pop(member(m, f, "BUILDINFO.txt"))),
     r"no BUILDINFO\.txt"),
    ("build marks: the commit", "build-marks", rezip(edit_member("BUILDINFO.txt", buildinfo_line("Source commit"))),
     r"BUILDINFO\.txt says Source commit"),
    ("build marks: the demonstration key", "build-marks",
     rezip(edit_member("BUILDINFO.txt", buildinfo_line("Demonstration key"))), r"BUILDINFO\.txt says Demonstration key"),
    ("build marks: signed", "build-marks", rezip(edit_member("BUILDINFO.txt", buildinfo_line("Signed"))),
     r"BUILDINFO\.txt says Signed"),
    ("build marks: README-host's commit", "build-marks",
     rezip(edit_member("README-host.txt", lambda c: re.sub(rb"[0-9a-f]{40}", b"0" * 40, c))),
     r"README-host\.txt does not name the commit"),
    ("build marks: the DLLs' special build", "build-marks", rezip(dll_special_build), r"VS_FF_SPECIALBUILD"),
]


# --- key-scan fixtures: the key planted in copies ---------------------------

def key_of(settings):
    image, mask = binary_check.key_settings(settings)
    return image.encode(), bytes(ord(d) ^ mask for d in image)


def plant(piece):
    """Appends the key or a part of it (piece(key) -> bytes)."""
    def make(data, settings):
        return data + b"\xcc" * 16 + piece(key_of(settings)[1]) + b"\xcc" * 16
    return make


def split(key):
    # Four 4-byte immediates, each after an opcode (mov $imm32, off(%esp)).
    return b"".join(b"\xc7\x44\x24" + bytes([i * 4]) + key[i * 4:i * 4 + 4] for i in range(4))


def without_image(data, settings):
    image = key_of(settings)[0]
    return replace_all(data, image, bytes(reversed(image)) if bytes(reversed(image)) != image else b"0" * 16)


# (rule, planted in the binary or the object, maker(data, settings), the FAIL message)
KEY_FIXTURES = [
    ("key scan: the whole key", "binary", plant(lambda k: k), r"the key is in the file"),
    ("key scan: the key's first half", "binary", plant(lambda k: k[:8]), r"the key's first half is in the file"),
    ("key scan: the key's second half", "binary", plant(lambda k: k[8:]), r"the key's second half is in the file"),
    ("key scan: the key image found", "binary", without_image, r"the key image is not in the file"),
    ("key scan: the whole key in an object", "object", plant(lambda k: k), r"key bytes 0 to 3 are in it"),
    ("key scan: the key split in an object", "object", plant(split), r"key bytes 12 to 15 are in it"),
]


# --- package, ABI and version fixtures: a file the check names, copied ------
# These checks take several files; each fixture changes one of them (the one
# its option names) and the check runs with the copy in that file's place.

def zip_edit(change):
    """A fixture maker: a zip (the NuGet package) rewritten with
    change(members, args), which edits the dict of member name -> bytes."""
    def make(data, args):
        return rewrite_zip(data, lambda members: change(members, args))
    return make


def named_member(members, pattern):
    name = next((n for n in members if re.fullmatch(pattern, n)), None)
    if name is None:
        raise CannotMake(f"no member {pattern}")
    return name


def text_sub(pattern, replace):
    """A change of a text: the first match of pattern replaced (replace
    given the match)."""
    def change(content):
        text = content.decode("utf-8") if isinstance(content, bytes) else content
        found = re.search(pattern, text, re.M)
        if not found:
            raise CannotMake(f"/{pattern}/ is not in the file")
        return (text[:found.start()] + replace(found) + text[found.end():]).encode("utf-8")
    return change


def text_edit(pattern, replace):
    def make(data, args):
        return text_sub(pattern, replace)(data)
    return make


def nupkg_member(pattern, change):
    def edit(members, args):
        name = named_member(members, pattern)
        members[name] = change(members[name])
    return edit


def other_machine_library(content):
    out = bytearray(content)
    if content[:4] == b"\x7fELF":
        struct.pack_into("<H", out, 18, 40)  # EM_ARM
    else:
        struct.pack_into("<H", out, struct.unpack_from("<I", content, 0x3C)[0] + 4, 0x1C4)
    return bytes(out)


def bump(found):
    """The last number of a match made one more."""
    return re.sub(r"\d+(?=\D*$)", lambda n: str(int(n.group(0)) + 1), found.group(0))


def nuspec_field(field, replace):
    return nupkg_member(r"[^/]+\.nuspec", text_sub(rf"<{field}( [^>]*)?>[^<]*</{field}>", replace))


def without_licence(content):
    """The .nuspec without its license and licenseUrl elements."""
    text, count = re.subn(r"<(license|licenseUrl)( [^>]*)?>[^<]*</\1>", "", content.decode("utf-8"))
    if not count:
        raise CannotMake("the .nuspec names no licence")
    return text.encode("utf-8")


NATIVE = r"runtimes/[^/]+/native/[^/]+"

NUPKG_FIXTURES = [
    ("nupkg: one core-properties part", "--package", None,
     zip_edit(lambda m, a: m.pop(named_member(m, r"package/services/metadata/core-properties/[^/]+\.psmdcp"))),
     r"0 core-properties parts, expected 1"),
    ("nupkg: no file but the expected", "--package", None, zip_edit(lambda m, a: m.update({"extra.txt": b"x"})),
     r"unexpected file in the package: extra\.txt"),
    ("nupkg: every expected file", "--package", None,
     zip_edit(lambda m, a: m.pop(named_member(m, r"lib/[^/]+/[^/]+\.xml"))), r"missing from the package: lib/\S+\.xml"),
    ("nupkg: each library's machine", "--package", None, zip_edit(nupkg_member(NATIVE, other_machine_library)),
     r"runtimes/\S+ is for machine \d+, expected"),
    ("nupkg: the .nuspec's id", "--package", None, zip_edit(nuspec_field("id", lambda f: f.group(0).replace("</", "X</"))),
     r"the \.nuspec's id is"),
    ("nupkg: the .nuspec's version", "--package", None, zip_edit(nuspec_field("version", bump)),
     r"the \.nuspec's version is"),
    ("nupkg: authors", "--package", None, zip_edit(nuspec_field("authors", lambda f: "<authors></authors>")),
     r"the \.nuspec has no authors"),
    ("nupkg: description", "--package", None,
     zip_edit(nuspec_field("description", lambda f: "<description></description>")), r"the \.nuspec has no description"),
    ("nupkg: a licence", "--package", None, zip_edit(nupkg_member(r"[^/]+\.nuspec", without_licence)),
     r"the \.nuspec names no licence"),
    ("nupkg: no licence acceptance", "--package", None,
     zip_edit(nuspec_field("requireLicenseAcceptance", lambda f: "<requireLicenseAcceptance>true</requireLicenseAcceptance>")),
     r"the \.nuspec asks for licence acceptance"),
    ("nupkg: the XML documentation", "--package", None,
     zip_edit(nupkg_member(r"lib/[^/]+/[^/]+\.xml", text_sub(r'name="T:CorvaneLumedra\.Lumedra"',
                                                             lambda f: 'name="T:CorvaneLumedra.Lumedrb"'))),
     r"the XML documentation does not document T:CorvaneLumedra\.Lumedra"),
    ("nupkg: members as built", "--package", None, zip_edit(nupkg_member(NATIVE, lambda c: c + b"\0")),
     r"runtimes/\S+ differs from"),
]


def abi_symbol_more(data, args):
    """The baseline with a function symbol that the library does not
    define, so that the library seems to have lost it."""
    return text_sub(r"^( *)<elf-symbol name='(\w+)'[^\n]*\n",
                    lambda f: f.group(0) + f.group(0).replace(f"'{f.group(2)}'", f"'{f.group(2)}_lost'"))(data)


ABI_FIXTURES = [
    ("abi: symbols as the baseline", "--baseline", None, abi_symbol_more,
     r"abidiff finds changes to the baseline"),
    ("abi: the header's sizes", "--header-baseline", None, text_edit(r"^#define \w+ \d+$", bump),
     r"\S+ no longer holds: #define"),
    ("abi: a header baseline", "--header-baseline", None, lambda data, args: b"", r"\S+ is empty"),
]


def elf_format(args):
    return option(args, "--format") == "elf"


def pe_format(args):
    return option(args, "--format") == "pe"


def renamed_library(data, args):
    """The shared library's real file under another version."""
    name = os.path.basename(option(args, "--binary"))
    return Fixture(data, name=text_sub(r"\d+$", lambda f: str(int(f.group(0)) + 1))(name).decode())


def other_soname(data, args):
    name = os.path.basename(option(args, "--binary")).encode()
    soname = re.match(rb".*\.so\.\d+", name).group(0)
    return replace_all(data, soname + b"\0", soname[:-1] + bytes([soname[-1] ^ 1]) + b"\0")


VERSIONS_FIXTURES = [
    ("versions: the changelog's section", "--changelog", None,
     text_edit(r"^## \[\d+\.\d+\.\d+\] - \d{4}-\d\d-\d\d$", bump), r"no section"),
    ("versions: the header's minor version", "--header", None, text_edit(r"^#define \w+_VERSION_MINOR \d+$", bump),
     r"\w+_VERSION_MINOR is '\d+', expected"),
    ("versions: the header's version string", "--header", None,
     text_edit(r'^#define \w+_VERSION_STRING "[\d.]+', bump), r"\w+_VERSION_STRING is '\"[\d.]+\"', expected"),
    ("versions: the CMake package version", "--package-version", None,
     text_edit(r'set\(PACKAGE_VERSION "[\d.]+', bump), r"PACKAGE_VERSION is '[\d.]+', expected"),
    ("versions: the pkg-config Version", "--pkg-config", None, text_edit(r"^Version: [\d.]+", bump),
     r"Version is '[\d.]+', expected"),
    ("versions: the file name", "--binary", elf_format, renamed_library, r"file name \S+, expected"),
    ("versions: the SONAME", "--binary", elf_format, other_soname, r"SONAME \[.*\], expected"),
    ("versions: FILEVERSION", "--binary", pe_format,
     pe_edit(fixed_info(lambda f: setattr(f, "FileVersionLS", f.FileVersionLS + 0x10000))), r"FILEVERSION is"),
    ("versions: PRODUCTVERSION", "--binary", pe_format,
     pe_edit(fixed_info(lambda f: setattr(f, "ProductVersionLS", f.ProductVersionLS + 0x10000))), r"PRODUCTVERSION is"),
    ("versions: the FileVersion string", "--binary", pe_format, version_text("FileVersion", "FileVersiom"),
     r"FileVersion is None, expected"),
    ("versions: the image version", "--binary", pe_format,
     pe_edit(setattr_edit("optional", "MinorImageVersion", lambda v: v + 1)), r"image version is"),
]

# The fixtures of each check that takes several files: (rule, the option
# naming the file changed, applies(args of that check), maker, the FAIL message)
FILE_FIXTURES = {"nupkg": NUPKG_FIXTURES, "abi": ABI_FIXTURES, "versions": VERSIONS_FIXTURES}


def without_option(args, name):
    """The arguments without the option name and its value."""
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == name:
            skip = True
        elif not arg.startswith(name + "="):
            out.append(arg)
    return out

def run_check(check, args, binary_option, path):
    command = check + args + [binary_option, path] if binary_option else check + args
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", required=True, help="the binary check's command, joined with |")
    parser.add_argument("--work", required=True, help="folder for the fixtures")
    parser.add_argument("--pe-dll")
    parser.add_argument("--elf-library")
    parser.add_argument("--exports-check", default="")
    parser.add_argument("--hardening-check", default="")
    parser.add_argument("--windows-version-check", default="")
    parser.add_argument("--version-resource-check", default="")
    parser.add_argument("--object")
    parser.add_argument("--objects-check", default="")
    parser.add_argument("--import-library")
    parser.add_argument("--import-library-check", default="")
    parser.add_argument("--pdb-file", help="the .pdb of --pe-dll")
    parser.add_argument("--pdb-check", default="")
    parser.add_argument("--debug-file", help="the .debug file of --pe-dll")
    parser.add_argument("--debug-sources-check", default="")
    parser.add_argument("--archive")
    parser.add_argument("--archive-check", default="")
    parser.add_argument("--build-marks-check", default="")
    parser.add_argument("--key-scan-binary")
    parser.add_argument("--key-scan-object")
    parser.add_argument("--key-scan-settings")
    for name in FILE_FIXTURES:
        parser.add_argument(f"--{name}-check", default="", help="the check's arguments, the files it reads among them")
    args = parser.parse_args()
    check = args.check.split("|")
    os.makedirs(args.work, exist_ok=True)
    split_args = {name: [a for a in getattr(args, name.replace("-", "_") + "_check").split("|") if a]
                  for name in ("exports", "hardening", "windows-version", "version-resource", "objects",
                               "import-library", "archive", "build-marks", "pdb", "debug-sources", *FILE_FIXTURES)}

    # (rule, check arguments, option naming the file, good file, fixture maker, maker's argument, message)
    cases = []
    if args.pe_dll:
        for rule, name, applies, make, message in PE_FIXTURES:
            if split_args[name] and (applies is None or applies(split_args[name])):
                cases.append((rule, split_args[name], "--binary", args.pe_dll, make, split_args[name], message))
    if args.pdb_file and split_args["pdb"]:
        for rule, changed, make, message in PDB_FIXTURES:
            if changed == "dll":
                pdb_args = split_args["pdb"] + ["--pdb", args.pdb_file]
                cases.append((rule, pdb_args, "--binary", args.pe_dll, make, pdb_args, message))
            else:
                pdb_args = split_args["pdb"] + ["--binary", args.pe_dll]
                cases.append((rule, pdb_args, "--pdb", args.pdb_file, make, pdb_args, message))
    if args.debug_file and split_args["debug-sources"]:
        for rule, make, message in DEBUG_SOURCES_FIXTURES:
            cases.append((rule, split_args["debug-sources"], "--debug", args.debug_file, make, split_args["debug-sources"],
                          message))
    if args.elf_library:
        for rule, name, applies, make, message in ELF_FIXTURES:
            if split_args[name]:
                cases.append((rule, split_args[name], "--binary", args.elf_library, make, None, message))
    if args.object:
        for rule, name, applies, make, message in OBJECT_FIXTURES:
            if split_args[name]:
                cases.append((rule, split_args[name], "--objects", args.object, make, None, message))
    if args.import_library:
        for rule, make, message in IMPORT_LIBRARY_FIXTURES:
            lib_args = split_args["import-library"]
            cases.append((rule, lib_args, "--lib", args.import_library, make, lib_args, message))
    if args.archive:
        for rule, name, make, message in ARCHIVE_FIXTURES:
            if split_args[name]:
                cases.append((rule, split_args[name], "--archive", args.archive, make, split_args[name], message))
    if args.key_scan_binary:
        for rule, where, make, message in KEY_FIXTURES:
            good = {"binary": args.key_scan_binary, "object": args.key_scan_object}
            other = "--objects" if where == "binary" else "--binary"
            scan = ["key-scan", "--settings", args.key_scan_settings, other, good["binary" if where == "object" else "object"]]
            cases.append((rule, scan, "--binary" if where == "binary" else "--objects", good[where], make,
                          args.key_scan_settings, message))
    for name, table in FILE_FIXTURES.items():
        for rule, changed, applies, make, message in table:
            if split_args[name] and has(split_args[name], changed) and (applies is None or applies(split_args[name])):
                cases.append((rule, without_option(split_args[name], changed), changed, option(split_args[name], changed),
                              make, split_args[name], message))

    failures = skipped = 0
    good_checked = set()
    for rule, check_args, file_option, good, make, make_arg, message in cases:
        key = (tuple(check_args), file_option, good)
        if key not in good_checked:
            good_checked.add(key)
            rc, output = run_check(check, check_args, file_option, good)
            if rc != 0:
                print(f"FAIL the good file {good} fails {' '.join(check_args[:1])}:\n{output}")
                failures += 1
        try:
            data = make(binary_check.read_bytes(good), make_arg)
        except NotApplicable:
            skipped += 1
            continue
        except (CannotMake, StopIteration, AttributeError) as error:
            print(f"FAIL {rule}: the fixture cannot be made from {good}: {error!r}")
            failures += 1
            continue
        # In a folder of the fixture's own, under the good file's name (a
        # zip's folder is named after it) or the one the maker gives.
        fixture = data if isinstance(data, Fixture) else Fixture(data)
        folder = os.path.join(args.work, re.sub(r"\W+", "_", rule).strip("_"))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, fixture.name or os.path.basename(good))
        with open(path, "wb") as f:
            f.write(fixture.data)
        extra = fixture.extra(folder) if fixture.extra else []
        rc, output = run_check(check, check_args + extra, file_option, path)
        seen = re.search(r"^FAIL [^\n]*: (" + message + r")[^\n]*", output, re.M)
        if rc == 1 and seen:
            print(f"ok   {rule}: {seen.group(0)}")
        else:
            print(f"FAIL {rule}: the check gave {rc} without the message /{message}/ on {path}:\n{output}")
            failures += 1
    made = len(cases) - skipped
    print(f"{made - failures} of {made} fixtures fail their rule's check")
    return 1 if failures or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
