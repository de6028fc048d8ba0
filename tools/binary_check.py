#!/usr/bin/env python3
"""The checks that read built binaries, one subcommand each.

    binary_check.py exports           export and import tables, header fields, sections (PE and ELF)
    binary_check.py objects           no constructors, thread-local data or DllMain in the object files
    binary_check.py key-scan          Lumedra's key is not in a built file, its key image is
    binary_check.py archive           a release zip holds exactly the expected files
    binary_check.py import-library    one import member per export in a .lib or .dll.a
    binary_check.py version-resource  the VERSIONINFO of a DLL, read with the cross binutils
    binary_check.py stack             worst-case stack depth of each export, from GCC's reports
    binary_check.py pdb               an MSVC-style DLL's debug entry names its .pdb by file name, and they match
    binary_check.py hardening         a Windows DLL's hardening against its preset's row of HARDENING

Every subcommand reports the same way: one line `FAIL <what>: <message>` per
failure, then `OK <what>: <summary>` if there was none or `FAILED <what>: ...`
if there was; the exit status is 1 on any failure. The build hands over what
a binary must hold (the export names and ordinals as --exports
Name=ordinal,..., the DLL name, the import list), so nothing here reads the
sources or the .def files.
"""
import argparse
import collections
import os
import re
import struct
import subprocess
import sys
import uuid
import zipfile


class Report:
    """Failures as they are found, and the closing line."""

    def __init__(self, subject):
        self.subject = subject
        self.failures = 0

    def fail(self, message, what=None):
        self.failures += 1
        print(f"FAIL {what or self.subject}: {message}", flush=True)

    @staticmethod
    def note(text):
        print(f"  {text}")

    def finish(self, summary):
        if self.failures:
            print(f"FAILED {self.subject}: {self.failures} failure{'s' if self.failures > 1 else ''}")
            return 1
        print(f"OK {self.subject}: {summary}")
        return 0


class Unreadable(Exception):
    """A file or a tool's report that the check cannot read at all."""


def run(*command):
    try:
        result = subprocess.run(command, capture_output=True, text=True)
    except OSError as error:
        raise Unreadable(f"cannot run {command[0]}: {error}") from error
    if result.returncode != 0:
        raise Unreadable(f"{' '.join(command)} exited with {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as error:
        raise Unreadable(str(error)) from error


def listed(text):
    """A list the build joined with commas (or semicolons)."""
    return [item for item in re.split(r"[;,]", text) if item]


def exports_arg(text):
    """--exports Name=ordinal,...: name -> ordinal (None where none is given)."""
    exports = {}
    for item in listed(text):
        name, _, ordinal = item.partition("=")
        if not re.fullmatch(r"[A-Za-z_]\w*", name) or not re.fullmatch(r"\d*", ordinal):
            raise argparse.ArgumentTypeError(f"{item!r} is not Name or Name=ordinal")
        exports[name] = int(ordinal) if ordinal else None
    if not exports:
        raise argparse.ArgumentTypeError("no exports given")
    return exports


# --- exports ---------------------------------------------------------------

PE_MACHINES = {
    # machine: (objdump file format, objdump architecture, llvm-readobj
    # format, optional header magic, DllCharacteristics every DLL must have)
    "i386": ("pei-i386", "i386", "COFF-i386", 0x10B, 0x0540),
    # NO_SEH means nothing on x64 and ARM64 (unwinding is table-based
    # there), and lld-link never sets it; on ARM64 64-bit ASLR comes with
    # the image.
    "x86-64": ("pei-x86-64", "i386:x86-64", "COFF-x86-64", 0x20B, 0x0140),
    "arm64": (None, None, "COFF-ARM64", 0x20B, 0x0160),
}
DLL_CHARACTERISTICS = {0x0020: "HIGH_ENTROPY_VA", 0x0040: "DYNAMIC_BASE", 0x0100: "NX_COMPAT", 0x0400: "NO_SEH"}


def pe_exports(dump):
    """(name -> ordinal, entries in the export address table), or None
    without an export table, from objdump -p."""
    base = re.search(r"^Ordinal Base\s+(\d+)", dump, re.M)
    if not base:
        return None
    addresses = re.search(r"^Export Address Table -- Ordinal Base \d+\n((?:\t\[.*\n)*)", dump, re.M)
    names = re.search(r"^\[Ordinal/Name Pointer\] Table\n((?:\t\[.*\n)*)", dump, re.M)
    found = {}
    for line in names.group(1).splitlines() if names else []:
        match = re.match(r"\t\[\s*(\d+)\] (\S+)$", line)
        if match:
            found[match.group(2)] = int(match.group(1)) + int(base.group(1))
    return found, len(addresses.group(1).splitlines()) if addresses else 0


def pe_imports(dump):
    """DLL name (lower case) -> sorted imported names, from objdump -p."""
    found, dll = {}, None
    for line in dump.splitlines():
        match = re.match(r"^\s*DLL Name: (\S+)", line)
        if match:
            dll = match.group(1).lower()
            found[dll] = []
            continue
        match = re.match(r"^\t[0-9a-fA-F]+\t\s*\d+\s+(\S+)$", line)
        if dll and match:
            found[dll].append(match.group(1))
        elif not line.strip():
            dll = None
    return {dll: sorted(names) for dll, names in found.items()}


def readobj_fields(text):
    """'Key: value' lines of llvm-readobj's report -> {key: [values]}."""
    fields = collections.defaultdict(list)
    for line in text.splitlines():
        match = re.match(r"^\s*(\w+): (.*)$", line)
        if match:
            fields[match.group(1)].append(match.group(2).strip())
    return fields


def number(text):
    """The first number of a readobj value: 0x1F, 12, or (0x1F)."""
    match = re.search(r"0x[0-9A-Fa-f]+|\d+", text)
    return int(match.group(0), 0) if match else None


def pe_facts_objdump(args):
    """What check_pe looks at, read by GNU objdump."""
    file_format, architecture, _, _, _ = PE_MACHINES[args.machine]
    header = run(args.objdump, "-f", args.binary)
    dump = run(args.objdump, "-p", args.binary)
    def hex_field(pattern):
        match = re.search(pattern, dump, re.M)
        return int(match.group(1), 16) if match else None

    tls = re.search(r"^Entry 9 ([0-9a-fA-F]+) ([0-9a-fA-F]+) Thread Storage Directory", dump, re.M)
    return {
        "machine": f"file format {file_format}\n" in header and f"architecture: {architecture}," in header,
        "header": header,
        "magic": hex_field(r"^Magic\s+([0-9a-fA-F]+)\s"),
        "flags": hex_field(r"^DllCharacteristics\s+([0-9a-fA-F]+)"),
        "entry": hex_field(r"^AddressOfEntryPoint\s+([0-9a-fA-F]+)"),
        "tls": (int(tls.group(1), 16), int(tls.group(2), 16)) if tls else None,
        "version": ".".join(re.findall(r"^M(?:aj|in)orImageVersion\s+(\d+)", dump, re.M)),
        "sections": re.findall(r"^\s*\d+\s+(\S+)", run(args.objdump, "-h", args.binary), re.M),
        "exports": pe_exports(dump),
        "imports": pe_imports(dump),
    }


def pe_facts_readobj(args):
    """What check_pe looks at, read by llvm-readobj (for machines that GNU
    objdump reads only in part: of an ARM64 DLL, binutils 2.40 lists the
    first import alone)."""
    dump = run(args.readobj, "--file-headers", "--sections", "--coff-exports", "--coff-imports", args.binary)
    fields = readobj_fields(dump)

    def field(name):
        return number(fields[name][0]) if fields.get(name) else None

    flags = re.search(r"^  Characteristics \[ \((0x[0-9A-Fa-f]+)\)", dump[dump.find("ImageOptionalHeader"):], re.M)
    exports, address_count, imports = {}, 0, {}
    for block in re.findall(r"^Export \{\n(.*?)^\}", dump, re.M | re.S):
        ordinal, name, rva = (re.search(rf"^\s*{key}: ?(.*)$", block, re.M).group(1)
                              for key in ("Ordinal", "Name", "RVA"))
        # lld-link starts the table at ordinal 0, which it leaves empty.
        if int(rva, 16):
            address_count += 1
        if name:
            exports[name] = int(ordinal)
    for block in re.findall(r"^Import \{\n(.*?)^\}", dump, re.M | re.S):
        dll = re.search(r"^\s*Name: (\S+)", block, re.M).group(1).lower()
        imports[dll] = sorted(re.findall(r"^\s*Symbol: (\S+)", block, re.M))
    return {
        "machine": re.search(rf"^Format: {re.escape(PE_MACHINES[args.machine][2])}$", dump, re.M) is not None,
        "header": "\n".join(dump.splitlines()[:8]),
        "magic": field("Magic"),
        "flags": int(flags.group(1), 16) if flags else None,
        "entry": field("AddressOfEntryPoint"),
        "tls": (field("TLSTableRVA"), field("TLSTableSize")),
        "version": f"{field('MajorImageVersion')}.{field('MinorImageVersion')}",
        "sections": re.findall(r"^\s*Name: (\S+) \(", dump, re.M),
        "exports": (exports, address_count) if "Export {" in dump else None,
        "imports": {dll: names for dll, names in imports.items()},
    }


def check_pe(args, report):
    """PE32 or PE32+ for --machine; minimal: no entry point, no TLS
    directory, no constructor or TLS sections; the DllCharacteristics of the
    machine (ASLR, DEP, and NO_SEH where it has a meaning; 64-bit ASLR on
    ARM64); the image version; exactly the exports by name and ordinal,
    undecorated; and exactly the --imports functions of the C runtime DLL
    --crt. Read with --readobj (llvm-readobj) if given, else --objdump."""
    expected = args.exports
    if None in expected.values():
        raise Unreadable("a PE check needs every export as Name=ordinal")
    file_format, _, readobj_format, magic, required_flags = PE_MACHINES[args.machine]
    if not args.readobj and not file_format:
        raise Unreadable(f"GNU objdump does not read {args.machine} fully: give --readobj")
    facts = (pe_facts_readobj if args.readobj else pe_facts_objdump)(args)
    if not facts["machine"]:
        report.fail(f"not a {file_format or readobj_format} file for {args.machine}:\n{facts['header']}")
    if facts["magic"] != magic:
        report.fail(f"optional header magic is not {magic:03x}")
    for bit, name in DLL_CHARACTERISTICS.items():
        if required_flags & bit and not (facts["flags"] or 0) & bit:
            report.fail(f"DllCharacteristics lack {name}")
    if facts["entry"] != 0:
        report.fail(f"the DLL has an entry point: AddressOfEntryPoint {facts['entry']}, expected 0")
    if facts["tls"] != (0, 0):
        report.fail("the DLL has a TLS directory (thread callbacks run at load)")
    if facts["version"] != args.image_version:
        report.fail(f"image version is {facts['version']}, expected {args.image_version}")
    for name in (".ctors", ".dtors", ".tls", ".CRT"):
        if name in facts["sections"]:
            report.fail(f"the DLL has a {name} section (constructors, destructors or thread-local data)")
    if args.unwind and ".pdata" not in facts["sections"]:
        report.fail("the DLL has no .pdata section (the unwind data that Windows needs on this machine)")

    exports = facts["exports"]
    if exports is None:
        report.fail("no export table")
    else:
        found, address_count = exports
        for name in found:
            if re.search(r"[@?]|^_", name):
                report.fail(f"decorated export name: {name}")
        if found != expected:
            report.fail(f"exports by name and ordinal are {sorted(found.items(), key=lambda e: e[1])}, "
                        f"expected {sorted(expected.items(), key=lambda e: e[1])}")
        if address_count != len(expected):
            report.fail(f"export address table has {address_count} entries, expected {len(expected)}")
    expected_imports = {args.crt.lower(): sorted(listed(args.imports))} if listed(args.imports) else {}
    if facts["imports"] != expected_imports:
        report.fail(f"imports {facts['imports']}, expected exactly {expected_imports}")


def check_elf(args, report):
    """Exactly the export names as defined dynamic symbols, and nothing
    needed but the C library; with --sanitized, the sanitizer runtime's
    symbols and libraries may come in addition."""
    expected = set(args.exports)
    defined = set()
    for line in run(args.readelf, "--dyn-syms", "-W", args.binary).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[0][:-1].isdigit() and fields[6] != "UND" and fields[4] != "LOCAL":
            defined.add(fields[7].split("@")[0])
    if not args.sanitized and defined != expected:
        report.fail(f"dynamic symbols are {sorted(defined)}, expected {sorted(expected)}")
    elif args.sanitized and not expected <= defined:
        report.fail(f"missing exports: {sorted(expected - defined)}")
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run(args.readelf, "-d", args.binary))
    if not args.sanitized and needed != ["libc.so.6"]:
        report.fail(f"needs {needed}, expected only libc.so.6")


def exports_command(args, report):
    (check_pe if args.format == "pe" else check_elf)(args, report)
    return f"exports {sorted(args.exports, key=lambda name: args.exports[name] or 0)}"


# --- objects ---------------------------------------------------------------

OBJECT_SECTIONS = (".ctors", ".dtors", ".init_array", ".fini_array", ".tls", ".tdata", ".tbss", ".CRT$XL")


def objects_command(args, report):
    """Nothing in the library's own object files runs at load or thread
    start: no constructor, destructor or TLS sections, no DllMain."""
    objects = listed(args.objects)
    for obj in objects:
        sections = run(args.objdump, "-h", obj)
        for name in OBJECT_SECTIONS:
            if re.search(r"\s" + re.escape(name) + r"(\.|\s)", sections):
                report.fail(f"has a {name} section (constructors, destructors or thread-local data)", obj)
        symbols = run(args.objdump, "-t", obj)
        # Defined in a section: .text in GNU objdump's table, a section
        # number above 0 in llvm-objdump's.
        if re.search(r"(\.text|\(sec\s+[1-9]\d*\)).*\b_?DllMain(@12)?\b", symbols):
            report.fail("defines an entry hook (DllMain)", obj)
    return f"{len(objects)} object file(s) without constructors, thread-local data or DllMain"


# --- key-scan --------------------------------------------------------------

def mask_arg(text):
    """The mask as the build setting gives it: decimal or 0x-prefixed hex."""
    mask = int(text, 16) if text.lower().startswith("0x") else int(text, 10)
    if not 1 <= mask <= 255:
        raise argparse.ArgumentTypeError(f"mask {text} is not 1 to 255")
    return mask


def image_arg(text):
    if not re.fullmatch(r"[0-9]{16}", text):
        raise argparse.ArgumentTypeError(f"key image {text!r} is not 16 decimal digits")
    return text


def key_scan_command(args, report):
    """The key (image digit XOR mask, 16 bytes) is not in the file: neither
    whole nor either 8-byte half (as x86-64 immediates would hold it). The
    image digits are, which shows that the scan reads the right file and can
    find a 16-byte run. In the object files not even 4 bytes of the key stand
    in a row: a compiler that folded image XOR mask into constants for i386
    would store the key as four 32-bit immediates. Neither the image, the
    mask nor the key is printed: the output goes to the test logs."""
    digits = args.image.encode("ascii")
    key = bytes(d ^ args.mask for d in digits)
    data = read_bytes(args.binary)
    if digits not in data:
        report.fail("the key image is not in the file, so the scan proves nothing")
    for what, needle in (("the key", key), ("the key's first half", key[:8]), ("the key's second half", key[8:])):
        at = data.find(needle)
        if at >= 0:
            report.fail(f"{what} is in the file at offset {at:#x}")
    objects = listed(args.objects)
    for obj in objects:
        data = read_bytes(obj)
        for i in range(len(key) - 3):
            at = data.find(key[i:i + 4])
            if at >= 0:
                report.fail(f"key bytes {i} to {i + 3} are in it at offset {at:#x}: "
                            "image XOR mask may have been folded into constants", obj)
    nor = f", nor 4 bytes of it in {len(objects)} object file(s)" if objects else ""
    return f"the key image found, the key not found{nor}"


# --- archive ---------------------------------------------------------------

def archive_command(args, report):
    """The release zip holds exactly the --expect files under one top-level
    folder named like the archive (no tests, no example host, no
    GoogleTest); the --same members are byte for byte the build's files;
    with --readme, README-host.txt's first line warns of the published
    demonstration key exactly when --demo is given; no --absent file (a
    stale zip of the other kind) is left beside it."""
    folder = os.path.basename(args.archive)[: -len(".zip")]
    try:
        archive = zipfile.ZipFile(args.archive)
    except (OSError, zipfile.BadZipFile) as error:
        raise Unreadable(f"{args.archive} was not made or is no zip: {error}") from error
    with archive:
        names = [info.filename for info in archive.infolist()]
        outside = [n for n in names if n.split("/")[0] != folder]
        if outside:
            report.fail(f"entries outside the top-level folder {folder}/: {outside}")
        files = {n[len(folder) + 1:] for n in names if not n.endswith("/") and n.startswith(folder + "/")}
        expected = set(args.expect)
        for name in sorted(files - expected):
            report.fail(f"unexpected file in the archive: {name}")
        for name in sorted(expected - files):
            report.fail(f"missing from the archive: {name}")
        for pair in args.same:
            member, built = pair.split("=", 1)
            if member in files and archive.read(f"{folder}/{member}") != read_bytes(built):
                report.fail(f"{member} differs from {built}")
        if args.readme and "README-host.txt" in files:
            first = archive.read(f"{folder}/README-host.txt").decode("utf-8").splitlines()[0]
            says_demo = "published demonstration key" in first and "do not use them for real" in first
            if says_demo != args.demo:
                report.fail(f"README-host.txt begins {first!r}, expected it "
                            f"{'to' if args.demo else 'not to'} warn of the published demonstration key")
    for path in args.absent:
        if os.path.exists(path):
            report.fail(f"{path} is still there beside {os.path.basename(args.archive)}")
    for name in sorted(files):
        report.note(name)
    return f"{len(files)} files in {folder}/"


# --- import-library --------------------------------------------------------

IMPORT_MACHINES = {
    # machine: (object format, arch, symbol prefix, name type)
    "i386": ("COFF-i386", "i386", "_", "noprefix"),
    "x86-64": ("COFF-x86-64", "x86_64", "", "name"),
    "arm64": ("COFF-ARM64", "aarch64", "", "name"),
}


def archive_members(readobj_output):
    """One dict per archive member that llvm-readobj describes: its fields,
    Symbol as a list."""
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


def import_library_command(args, report):
    """Every object member is COFF for the machine; one short import member
    per export, naming the DLL --dll, of type code, with the cdecl symbols
    and nothing else, imported by the plain export name: on i386 _Name and
    __imp__Name, name type "noprefix" (the loader looks up the name without
    the underscore); on x86-64 and ARM64 Name and __imp_Name, name type "name". No
    member for a name that is not an export, and none twice."""
    object_format, arch, prefix, name_type = IMPORT_MACHINES[args.machine]
    imp = "__imp_" + prefix
    imports = {}
    for member in archive_members(run(args.readobj, args.lib)):
        if member.get("Format") != "COFF-import-file":
            if member.get("Format") != object_format or member.get("Arch") != arch:
                report.fail(f"member {member['File']} is {member.get('Format')}, expected {object_format}")
            continue
        symbols = member["Symbol"]
        names = {s[len(imp):] for s in symbols if s.startswith(imp)}
        if len(names) != 1:
            report.fail(f"import member with symbols {symbols}: expected one {imp}Name")
            continue
        name = names.pop()
        if name in imports:
            report.fail(f"{name} is imported by two members")
        imports[name] = member
        if member["File"] != args.dll:
            report.fail(f"{name}: imported from {member['File']}, expected {args.dll}")
        if sorted(symbols) != sorted([f"{prefix}{name}", f"{imp}{name}"]):
            report.fail(f"{name}: symbols {symbols}, expected {prefix}{name} and {imp}{name} (cdecl)")
        if member.get("Type") != "code":
            report.fail(f"{name}: type {member.get('Type')}, expected code")
        if member.get("Name type") != name_type:
            report.fail(f"{name}: name type {member.get('Name type')}, expected {name_type} "
                        "(the loader looks up the plain export name)")
    for name in sorted(set(args.exports) - set(imports)):
        report.fail(f"{name}: exported by the DLL, but the import library has no member for it")
    for name in sorted(set(imports) - set(args.exports)):
        report.fail(f"{name}: in the import library, but not an export of the DLL")
    return f"{args.dll}, {len(imports)} imports: {' '.join(sorted(imports))}"


# --- version-resource ------------------------------------------------------

VFT_DLL = 2


def version_infos(rc):
    """Each VERSIONINFO statement of windres's rc listing: (fixed fields,
    {block path: {value name: value text}})."""
    found = []
    lines = iter(rc.splitlines())
    for line in lines:
        if not re.fullmatch(r"\S+ VERSIONINFO", line.strip()):
            continue
        fixed, values, path, pending = {}, collections.defaultdict(dict), [], None
        for inner in lines:
            text = inner.strip()
            block = re.fullmatch(r'BLOCK "([^"]*)"', text)
            value = re.fullmatch(r'VALUE "([^"]*)",\s*(.*)', text)
            if block:
                pending = block.group(1)
            elif text == "BEGIN":
                path.append(pending)
                pending = None
            elif text == "END":
                path.pop()
                if not path:
                    break
            elif value:
                values[tuple(path[1:])][value.group(1)] = value.group(2)
            elif not path and text:
                name, _, rest = text.partition(" ")
                fixed[name] = rest.strip()
        found.append((fixed, values))
    return found


def readobj_version_infos(dump):
    """The same as version_infos, from llvm-readobj --coff-resources: the
    VS_VERSIONINFO data of each VERSIONINFO resource, decoded."""
    found = []
    types = re.split(r"^\s*Type: ", dump, flags=re.M)
    for section in types[1:]:
        if not section.startswith("VERSIONINFO"):
            continue
        for hexdump in re.findall(r"^\s*Data \(\n(.*?)^\s*\)", section, re.M | re.S):
            data = bytes.fromhex("".join(re.findall(r"^\s*[0-9A-F]+: ((?:[0-9A-F]{2,8} ?)+)", hexdump, re.M))
                                 .replace(" ", ""))
            found.append(decode_version_info(data))
    return found


def decode_version_info(data):
    """(fixed fields, {block path: {value name: value text}}) of one
    VS_VERSIONINFO, in the spelling of windres's rc listing."""
    align = lambda n: (n + 3) & ~3

    def node(at):
        length, value_length, value_type = struct.unpack_from("<HHH", data, at)
        end = data.index(b"\0\0", at + 6)
        while (end - at) % 2:
            end = data.index(b"\0\0", end + 1)
        key = data[at + 6:end].decode("utf-16-le")
        value_at = align(end + 2)
        value = data[value_at:value_at + value_length * (2 if value_type == 1 else 1)]
        children, child = [], align(value_at + len(value))
        while child < at + length:
            children.append(node(child))
            child = align(child + struct.unpack_from("<H", data, child)[0])
        return key, value_type, value, children

    key, _, value, children = node(0)
    fixed, values = {}, collections.defaultdict(dict)
    if key == "VS_VERSION_INFO" and len(value) >= 52:
        fields = struct.unpack_from("<13I", value)
        if fields[0] == 0xFEEF04BD:
            version = lambda ms, ls: f"{ms >> 16}, {ms & 0xFFFF}, {ls >> 16}, {ls & 0xFFFF}"
            fixed = {"FILEVERSION": version(fields[2], fields[3]), "PRODUCTVERSION": version(fields[4], fields[5]),
                     "FILETYPE": hex(fields[9])}

    def walk(path, entries):
        for name, value_type, value, inner in entries:
            if inner or not value:
                walk(path + (name,), inner)
            elif value_type == 1:
                text = value.decode("utf-16-le").rstrip("\0")
                values[path][name] = '"' + text.replace('"', '""') + '"'
            else:
                words = struct.unpack(f"<{len(value) // 2}H", value)
                values[path][name] = ", ".join(hex(w) for w in words)
    walk((), children)
    return fixed, values


def rc_string(text):
    """A quoted value of the rc listing, as the text it stands for."""
    match = re.fullmatch(r'"((?:[^"\\]|\\.|"")*)"', text)
    return match.group(1).replace('""', '"') if match else None


def version_resource_command(args, report):
    """windres (or llvm-readobj, decoded here) reads the resource back from
    the DLL (and refuses a block tree or a fixed part it cannot parse). Exactly one VERSIONINFO;
    FILEVERSION and PRODUCTVERSION equal to --version (missing parts are
    0), file type DLL; one string table, whose FileVersion and
    ProductVersion are --version and whose names are as given; one
    translation, naming the string table's language and code page."""
    parts = [int(p) for p in args.version.split(".")]
    numbers = ", ".join(str(p) for p in parts + [0] * (4 - len(parts)))
    if args.readobj:
        infos = readobj_version_infos(run(args.readobj, "--coff-resources", args.binary))
    else:
        infos = version_infos(run(args.windres, "-i", args.binary, "-O", "rc"))
    if len(infos) != 1:
        report.fail(f"{len(infos)} version resources, expected 1")
        return ""
    fixed, values = infos[0]
    for name in ("FILEVERSION", "PRODUCTVERSION"):
        if fixed.get(name) != numbers:
            report.fail(f"{name} is {fixed.get(name)}, expected {numbers}")
    file_type = fixed.get("FILETYPE", "0")
    if int(file_type, 0) != VFT_DLL:
        report.fail(f"file type is {file_type}, expected VFT_DLL ({VFT_DLL})")

    tables = [path[1] for path in values if len(path) == 2 and path[0] == "StringFileInfo"]
    if len(tables) != 1:
        report.fail(f"string tables {tables}, expected exactly one")
        return ""
    strings = {name: rc_string(value) for name, value in values[("StringFileInfo", tables[0])].items()}
    expected = {
        "FileDescription": args.description,
        "FileVersion": args.version,
        "ProductVersion": args.version,
        "OriginalFilename": args.original_filename,
        "InternalName": args.internal_name,
        "ProductName": args.product_name,
        "LegalCopyright": args.legal_copyright,
    }
    for name, value in expected.items():
        if strings.get(name) != value:
            report.fail(f"{name} is {strings.get(name)!r}, expected {value!r}")
    for name in sorted(set(strings) - set(expected)):
        report.fail(f"unexpected string {name} = {strings[name]!r}")

    translation = values.get(("VarFileInfo",), {}).get("Translation", "")
    pair = [int(n, 0) for n in re.split(r",\s*", translation) if n]
    if len(pair) != 2:
        report.fail(f"translation is {translation!r}, expected one language and code page")
    elif tables[0].upper() != f"{pair[0]:04X}{pair[1]:04X}":
        report.fail(f"string table '{tables[0]}' does not match the translation {pair[0]:04X}{pair[1]:04X}")
    return f"version {args.version}, {strings}"


# --- stack -----------------------------------------------------------------
# GCC, with -fstack-usage -fcallgraph-info=su, writes beside every object
# file x.o a file x.su (one line per function: frame size in bytes and
# whether it is static, dynamic or dynamic,bounded) and a file x.ci (the call
# graph of that translation unit, after inlining, with the same frame sizes).

# C library functions that our modules may call (directly or as builtins that
# the compiler did not expand inline).
C_LIBRARY = {
    "memcpy", "memmove", "memset", "memcmp", "memchr",
    "strlen", "strnlen", "strcpy", "strncpy", "strcat", "strncat", "strcmp", "strncmp", "strchr", "strrchr", "strstr",
    "printf", "putchar", "puts", "fputs", "fputc", "putc", "fwrite", "fflush",
    "__ms_printf",  # MinGW's name for the C runtime's own printf
    "__iob_func",  # msvcrt.dll's table of streams (stdout), as 64-bit MinGW reaches it
    "__printf_chk", "__memcpy_chk", "__memmove_chk", "__memset_chk", "__strcpy_chk", "__strcat_chk",
}
INDIRECT = "__indirect_call"

QUOTED = r'"((?:[^"\\]|\\.)*)"'
NODE = re.compile(r'^node: \{ title: ' + QUOTED + r' label: ' + QUOTED)
EDGE = re.compile(r'^edge: \{ sourcename: ' + QUOTED + r' targetname: ' + QUOTED)
FRAME = re.compile(r'^(\d+) bytes \(([a-z,]+)\)$')


class Function:
    def __init__(self, title):
        self.title = title
        self.signature = title
        self.location = None
        self.size = None  # bytes, when the compiler reported a frame
        self.qualifier = None  # static, dynamic or dynamic,bounded
        self.defined = False
        self.callees = []


def report_name(path, suffix):
    root, ext = os.path.splitext(path)
    return (root if ext in (".o", ".obj") else path) + suffix


def read_su(path):
    """(location:signature) -> list of (bytes, qualifier)."""
    entries = collections.defaultdict(list)
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                key, size, qualifier = line.rsplit("\t", 2)
                entries[key].append((int(size), qualifier))
    return entries


def local_alias_target(title):
    """In position-independent code GCC calls a global function of the same
    object through a local alias, titled file:name.localalias."""
    m = re.match(r"^.*:([^:]+)\.localalias$", title)
    return m.group(1) if m else title


def read_ci(path, functions):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = NODE.match(line)
            if m:
                title, label = m.group(1), m.group(2)
                fn = functions.setdefault(title, Function(title))
                parts = label.split("\\n")
                if "shape : ellipse" in line:
                    # Declared here, defined elsewhere (or nowhere of ours).
                    if not fn.defined:
                        fn.signature = parts[0]
                    continue
                # An inline function may be emitted in several objects: the
                # largest frame counts.
                frame = FRAME.match(parts[2]) if len(parts) > 2 else None
                if fn.defined and fn.size is not None and (frame is None or int(frame.group(1)) <= fn.size):
                    continue
                fn.defined = True
                fn.signature = parts[0]
                fn.location = parts[1] if len(parts) > 1 else None
                if frame:
                    fn.size = int(frame.group(1))
                    fn.qualifier = frame.group(2)
                continue
            m = EDGE.match(line)
            if m:
                target = local_alias_target(m.group(2))
                functions.setdefault(m.group(1), Function(m.group(1))).callees.append(target)
                functions.setdefault(target, Function(target))


def display(fn):
    """The function's qualified name without return type and parameters;
    for a compiler-made clone (title file:symbol.part.0), the symbol."""
    m = re.match(r"^(?:.*[ *&])?([A-Za-z_][\w:~<>, ]*?)\(", fn.signature)
    return m.group(1) if m else fn.title.rsplit(":", 1)[-1]


class Walk:
    """Deepest path from each function, with its faults and C library calls."""

    def __init__(self, functions):
        self.functions = functions
        self.memo = {}

    def deepest(self, title, stack=()):
        if title in stack:
            cycle = " -> ".join(list(stack[stack.index(title):]) + [title])
            return 0, [title], {f"recursion: {cycle}"}, set()
        if title in self.memo:
            return self.memo[title]
        fn = self.functions[title]
        faults, libc = set(), set()
        if title == INDIRECT:
            result = (0, [title], {"indirect call: the callee and its stack are unknown"}, libc)
        elif not fn.defined:
            if title in C_LIBRARY:
                libc.add(title)
                result = (0, [title], faults, libc)
            else:
                result = (0, [title], {f"call to {title}, which is neither ours nor a known C library function"}, libc)
        else:
            if fn.size is None:
                faults.add(f"{title}: no stack usage reported")
            elif fn.qualifier != "static":
                faults.add(f"{title}: {fn.qualifier} stack usage ({fn.size} bytes reported)")
            best, best_path = 0, []
            for callee in fn.callees:
                depth, path, callee_faults, callee_libc = self.deepest(callee, stack + (title,))
                faults |= callee_faults
                libc |= callee_libc
                if depth > best or not best_path:
                    best, best_path = depth, path
            result = ((fn.size or 0) + best, [title] + best_path, faults, libc)
        if not any(f.startswith("recursion") for f in result[2]):
            self.memo[title] = result
        return result


def stack_command(args, report):
    """Merges the call graphs of the objects, checks that the frame sizes of
    both reports agree, and walks every call path of each export. An export
    fails when its deepest path needs more than --limit bytes, when a
    function on a path has a frame that is not static (alloca, variable
    length arrays) or no reported frame size, and when a path holds an
    indirect call, recursion, or a call to a function that is neither ours
    nor a C library function known here. C library calls count as leaves
    that use no stack (their frames are the C library's and are not
    measured); they are listed per export. Frame sizes include the return
    address that the call pushes."""
    functions, su = {}, collections.defaultdict(list)
    for obj in listed(args.objects):
        ci_path, su_path = report_name(obj, ".ci"), report_name(obj, ".su")
        for path in (ci_path, su_path):
            if not os.path.exists(path):
                report.fail("missing (build with GCC, -fstack-usage -fcallgraph-info=su)", path)
        if os.path.exists(ci_path):
            read_ci(ci_path, functions)
        if os.path.exists(su_path):
            for key, values in read_su(su_path).items():
                su[key].extend(values)

    # The two reports must agree on every frame.
    for fn in functions.values():
        if fn.defined and fn.size is not None:
            key = f"{fn.location}:{fn.signature}"
            if (fn.size, fn.qualifier) not in su.get(key, []):
                report.fail(f"call graph says {fn.size} bytes ({fn.qualifier}), .su says {su.get(key)}", fn.title)

    walk = Walk(functions)
    for name in args.exports:
        if name not in functions or not functions[name].defined:
            report.fail("not defined in the given objects", name)
            continue
        depth, path, faults, libc = walk.deepest(name)
        chain = " -> ".join(f"{display(functions[t])}({functions[t].size})" if functions[t].defined else t
                            for t in path)
        report.note(f"{name}: {depth} bytes of {args.limit}; deepest path: {chain}")
        if libc:
            report.note(f"{name}: C library calls, counted as leaves (their own stack not measured): "
                        f"{', '.join(sorted(libc))}")
        if depth > args.limit:
            report.fail(f"{depth} bytes of {args.limit}, {depth - args.limit} over the limit; deepest path: {chain}",
                        name)
        for fault in sorted(faults):
            report.fail(fault, name)
    return f"{len(args.exports)} export(s), each within {args.limit} bytes of stack"


# --- hardening -------------------------------------------------------------
# What each Windows preset's DLLs must carry, read with llvm-readobj. One row
# per preset (the release archive's system name), each field a rule:
#   characteristics  the exact DllCharacteristics flags: ASLR (DYNAMIC_BASE,
#                    and HIGH_ENTROPY_VA on 64-bit machines), DEP (NX_COMPAT),
#                    NO_SEH on x86 (no handlers; x64 and ARM64 unwind by
#                    table), GUARD_CF exactly where the guard table is;
#   load_config      the Size of the DLL's own load config directory (x86:
#                    the 32-bit layout, 0x78; x64, ARM64: the 64-bit, 0xC0),
#                    the data directory naming it with that size;
#   guard_flags      Control Flow Guard: the load config's GuardFlags, with a
#                    check function pointer and a function table holding
#                    every export (None: no CFG, all guard fields 0);
#   unwind           unwind data (.pdata) with an entry at every export
#                    that sets up a frame (a frameless one needs none; GCC
#                    gives every function one) (False: no exception
#                    directory, as x86 wants none);
#   cet              the debug directory's CET_COMPAT (shadow stacks).
# Every row also wants SecurityCookie to name a cookie in the image that holds
# the loader's default value, so that the loader sets it. A preset without a
# row fails: a new Windows preset adds its row here.
X86_LOAD_CONFIG, X64_LOAD_CONFIG = 0x78, 0xC0
# CF_INSTRUMENTED | CF_FUNCTION_TABLE_PRESENT | CF_LONGJUMP_TABLE_PRESENT (lld-link
# 16 names the table of longjmp targets too, empty here).
CFG_FLAGS = 0x10500
HARDENING = {
    "win32": dict(machine="i386", characteristics={"DYNAMIC_BASE", "NX_COMPAT", "NO_SEH"},
                  load_config=X86_LOAD_CONFIG, guard_flags=None, unwind=False, cet=False),
    "win32-msvc": dict(machine="i386", characteristics={"DYNAMIC_BASE", "NX_COMPAT", "NO_SEH", "GUARD_CF"},
                       load_config=X86_LOAD_CONFIG, guard_flags=CFG_FLAGS, unwind=False, cet=True),
    "win64": dict(machine="x86-64", characteristics={"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT", "NO_SEH"},
                  load_config=X64_LOAD_CONFIG, guard_flags=None, unwind=True, cet=False),
    "win64-msvc": dict(machine="x86-64", characteristics={"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT", "GUARD_CF"},
                       load_config=X64_LOAD_CONFIG, guard_flags=CFG_FLAGS, unwind=True, cet=True),
    # ARM64 has no CET; NO_SEH means nothing there.
    "win-arm64": dict(machine="arm64", characteristics={"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT", "GUARD_CF"},
                      load_config=X64_LOAD_CONFIG, guard_flags=CFG_FLAGS, unwind=True, cet=False),
}
DEFAULT_COOKIES = {"i386": (0xBB40E64E, 4), "x86-64": (0x00002B992DDFA232, 8), "arm64": (0x00002B992DDFA232, 8)}


# A function that needs no unwind entry: up to its first return or jump it
# neither moves the stack pointer nor calls (x64: push, sub/add of rsp, call;
# ARM64: stores or moves of sp, bl/blr), so the unwinder's default (the
# return address at the stack pointer, or in the link register) holds.
FRAME_SETUP = re.compile(r"\t(push\w*|call\w*|bl|blr)\s|%rsp\b|\bsp\b")
FRAME_END = re.compile(r"\t(ret\w*|jmp\w*|b|br)(\s|$)")


def frameless(objdump, binary, address):
    listing = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={address:#x}",
                  f"--stop-address={address + 256:#x}", binary)
    for line in listing.splitlines():
        if not re.match(r"^\s*[0-9a-f]+:\s", line):
            continue
        if FRAME_SETUP.search(line):
            return False
        if FRAME_END.search(line):
            return True
    return False


# The guard pointers and the stack check's failure code (a rule of its own,
# beside the table's): Control Flow Guard's check pointer, and on x64 its
# dispatch pointer, which the loader fills, must lie in a section that is
# not writable (.00cfg), or code that can write memory could turn the guard
# off; and every __fastfail in the code (x86, x64: int 0x29 with the code in
# ECX; ARM64: brk #0xF003 with the code in x0) must give
# FAST_FAIL_STACK_COOKIE_CHECK_FAILURE, 2, set by the instruction before it.
SCN_MEM_WRITE = 0x80000000
FAST_FAIL_CODE = 2
# (llvm-objdump writes the immediates in hex from version 15 on, in decimal
# before.)
FAST_FAIL = {
    "i386": (re.compile(r"\tint\s+\$(0x29|41)$"), re.compile(r"\tmovl\s+\$(0x2|2), %ecx$")),
    "x86-64": (re.compile(r"\tint\s+\$(0x29|41)$"), re.compile(r"\tmovl\s+\$(0x2|2), %ecx$")),
    "arm64": (re.compile(r"\tbrk\s+#(0xf003|61443)$"), re.compile(r"\tmov\s+[xw]0, #(0x2|2)$")),
}


def guard_pointer_faults(readobj, image_base, row, load_config):
    sections = [(name, int(va, 16), int(size, 16), int(flags, 16)) for name, size, va, flags in re.findall(
        r"Section \{.*?Name: (\S+).*?VirtualSize: (0x[0-9A-Fa-f]+)\s+VirtualAddress: (0x[0-9A-Fa-f]+)"
        r".*?Characteristics \[ \((0x[0-9A-Fa-f]+)\)", readobj, re.S)]
    pointers = []
    if row["guard_flags"] is not None:
        pointers.append("GuardCFCheckFunction")
        if row["machine"] == "x86-64":
            pointers.append("GuardCFCheckDispatch")
    faults = []
    for field in pointers:
        va = load_config(field)
        if not va:
            faults.append(f"no {field} pointer")
            continue
        rva = va - image_base
        inside = [(name, flags) for name, address, size, flags in sections if address <= rva < address + size]
        if not inside:
            faults.append(f"{field} {va:#x} lies in no section")
        elif inside[0][1] & SCN_MEM_WRITE:
            faults.append(f"{field} {va:#x} lies in the writable section {inside[0][0]}")
    return faults


def fast_fail_faults(objdump, binary, machine):
    trap, code = FAST_FAIL[machine]
    listing = [line for line in run(objdump, "-d", "--no-show-raw-insn", binary).splitlines()
               if re.match(r"^\s*[0-9a-f]+:\s", line)]
    traps = [i for i, line in enumerate(listing) if trap.search(line)]
    if not traps:
        return ["no __fastfail in the code: the stack check cannot end the process"]
    return [f"__fastfail without code {FAST_FAIL_CODE} set just before it: {listing[i - 1].strip() if i else ''} / "
            f"{listing[i].strip()}" for i in traps if i == 0 or not code.search(listing[i - 1])]


def hardening_command(args, report):
    """Checks the DLL against the row of --system in HARDENING and prints
    the fields it read."""
    row = HARDENING.get(args.system)
    if row is None:
        raise Unreadable(f"no hardening row for the preset {args.system!r}: add one to HARDENING")
    readobj = run(args.readobj, "--file-headers", "--coff-load-config", "--coff-debug-directory",
                  "--coff-exports", "--sections", args.binary)
    fields = readobj_fields(readobj)
    image_base = number(fields["ImageBase"][0])

    flags = set(re.findall(r"IMAGE_DLL_CHARACTERISTICS_(?!EX_)(\w+) \(0x", readobj))
    if flags != row["characteristics"]:
        report.fail(f"DllCharacteristics {sorted(flags)}, expected exactly {sorted(row['characteristics'])}")

    directory = (number(fields["LoadConfigTableRVA"][0]), number(fields["LoadConfigTableSize"][0]))
    # The header's LoadConfigTableRVA is always there; the directory's own
    # report, "LoadConfig [", only when it exists.
    size = number(fields["Size"][0]) if "LoadConfig [" in readobj and fields["Size"] else 0
    if not directory[0] or directory[1] != row["load_config"] or size != row["load_config"]:
        report.fail(f"load config directory {directory[0]:#x} of {directory[1]:#x} bytes, Size {size:#x}; "
                    f"expected {row['load_config']:#x} bytes")

    def load_config(name):
        values = fields.get(name)
        return number(values[-1]) if values and directory[0] else 0

    sections = list(zip(fields["VirtualAddress"], fields["VirtualSize"], fields["PointerToRawData"]))
    data = read_bytes(args.binary)

    def file_bytes(va, count):
        rva = va - image_base
        for address, virtual_size, raw in sections:
            address, virtual_size, raw = number(address), number(virtual_size), number(raw)
            if address <= rva and rva + count <= address + virtual_size:
                return data[raw + rva - address:raw + rva - address + count]
        return None

    cookie_va = load_config("SecurityCookie")
    default, width = DEFAULT_COOKIES[row["machine"]]
    cookie = file_bytes(cookie_va, width) if cookie_va else None
    cookie_value = int.from_bytes(cookie, "little") if cookie else None
    if cookie_value != default:
        report.fail(f"SecurityCookie {cookie_va:#x} holds {cookie_value if cookie_value is None else hex(cookie_value)}"
                    f", expected a cookie in the image holding the loader's default {default:#x}")

    exports = {name: int(rva, 16) for name, rva in re.findall(
        r"Export \{\s*Ordinal: \d+\s*Name: (\S+)\s*RVA: (0x[0-9A-Fa-f]+)", readobj)}
    # GuardFlags stands as "GuardFlags [ (0x...)", a list of the flags' names.
    guard_flags = re.search(r"^\s*GuardFlags(?: \[ \(|: )(0x[0-9A-Fa-f]+|\d+)", readobj, re.M)
    guard_flags = int(guard_flags.group(1), 0) if guard_flags and directory[0] else 0
    guard_count = load_config("GuardCFFunctionCount")
    table = set()
    if "GuardFidTable [" in readobj:
        listing = readobj.split("GuardFidTable [", 1)[1].split("]", 1)[0]
        table = {int(va, 16) - image_base for va in re.findall(r"^\s+(0x[0-9A-Fa-f]+)", listing, re.M)}
    if row["guard_flags"] is None:
        if guard_flags or guard_count or load_config("GuardCFCheckFunction"):
            report.fail(f"Control Flow Guard fields set (flags {guard_flags:#x}, {guard_count} targets), "
                        "where this preset has no CFG")
    else:
        if guard_flags != row["guard_flags"]:
            report.fail(f"GuardFlags {guard_flags:#x}, expected {row['guard_flags']:#x}")
        if not load_config("GuardCFCheckFunction"):
            report.fail("no GuardCFCheckFunction pointer")
        if guard_count != len(table) or not table:
            report.fail(f"GuardCFFunctionCount {guard_count}, table of {len(table)} entries")
        for name in sorted(args.exports):
            if exports.get(name) not in table:
                report.fail(f"the export at {exports.get(name, 0):#x} is not a valid call target in the guard table",
                            name)

    for fault in guard_pointer_faults(readobj, image_base, row, load_config):
        report.fail(fault)
    for fault in fast_fail_faults(args.objdump, args.binary, row["machine"]):
        report.fail(fault)

    exception = (number(fields["ExceptionTableRVA"][0]), number(fields["ExceptionTableSize"][0]))
    if row["unwind"]:
        unwind = run(args.readobj, "--unwind", args.binary)
        # x64 lists StartAddress, ARM64 the Function of each entry.
        starts = {int(va, 16) - image_base for va in re.findall(
            r"^\s*(?:StartAddress: .*\(|Function: (?:\S+ \()?)(0x[0-9A-Fa-f]+)", unwind, re.M)}
        if not exception[0] or not starts:
            report.fail("no unwind data (exception directory empty)")
        for name, rva in sorted(exports.items()):
            if rva not in starts and not frameless(args.objdump, args.binary, image_base + rva):
                report.fail(f"no unwind entry starts at the export ({rva:#x}), which sets up a frame", name)
    elif exception != (0, 0):
        report.fail(f"exception directory {exception[0]:#x} of {exception[1]} bytes, where x86 wants no unwind data")
    unwind_entries = exception[1] // 12 if row["machine"] == "x86-64" else exception[1] // 8

    cet = "IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT" in readobj
    if cet != row["cet"]:
        report.fail(f"CET_COMPAT {'present' if cet else 'missing'}, expected {'it' if row['cet'] else 'none'}")

    summary = (f"{args.system}: {len(data)} bytes, DllCharacteristics {' '.join(sorted(flags))}, "
               f"load config {size:#x} bytes, cookie {'at RVA ' + hex(cookie_va - image_base) if cookie_va else 'none'}, "
               f"CFG {len(table)} targets flags {guard_flags:#x}, unwind entries {unwind_entries}, "
               f"CET {'yes' if cet else 'no'}")
    return summary


# --- pdb -------------------------------------------------------------------

def debug_entries(readobj_output):
    """One dict per DebugEntry that llvm-readobj --coff-debug-directory
    prints: its fields, with those of its PDBInfo."""
    entries = []
    for block in readobj_output.split("DebugEntry {")[1:]:
        fields = {}
        for line in block.splitlines():
            key, _, value = line.partition(":")
            if value.strip():
                fields[key.strip()] = value.strip()
        entries.append(fields)
    return entries


def pdb_command(args, report):
    """The DLL's debug directory has one CodeView entry (RSDS) that names
    the .pdb --pdb by its file name alone, with no folder, and the same
    GUID and age as that .pdb; neither file holds any of the --no-path
    paths (the build's and the source's folders), in either slash."""
    pdb_name = os.path.basename(args.pdb)
    codeview = [e for e in debug_entries(run(args.readobj, "--coff-debug-directory", args.binary))
                if e.get("Type", "").startswith("CodeView")]
    if len(codeview) != 1:
        raise Unreadable(f"{len(codeview)} CodeView debug entries, expected 1")
    entry = codeview[0]
    if entry.get("PDBSignature") != "0x53445352":  # "RSDS"
        report.fail(f"CodeView entry is not RSDS: signature {entry.get('PDBSignature')}")
    if entry.get("PDBFileName") != pdb_name:
        report.fail(f"the debug entry names {entry.get('PDBFileName')!r}, expected the file name {pdb_name!r} alone")
    guid_bytes = bytes.fromhex(entry.get("PDBGUID", "").strip("()").replace(" ", ""))
    summary = run(args.pdbutil, "dump", "--summary", args.pdb)
    pdb_guid = re.search(r"GUID: \{([0-9A-Fa-f-]+)\}", summary)
    pdb_age = re.search(r"Age: (\d+)", summary)
    if len(guid_bytes) != 16 or not pdb_guid or not pdb_age:
        raise Unreadable(f"no GUID or age in the debug entry or in {args.pdb}")
    dll_guid = str(uuid.UUID(bytes_le=guid_bytes)).upper()
    if dll_guid != pdb_guid.group(1).upper() or entry.get("PDBAge") != pdb_age.group(1):
        report.fail(f"the DLL wants GUID {dll_guid} age {entry.get('PDBAge')}, {pdb_name} has "
                    f"{pdb_guid.group(1)} age {pdb_age.group(1)}")
    for path in (args.binary, args.pdb):
        data = read_bytes(path)
        for folder in listed(args.no_path):
            folder = folder.rstrip("/")
            for spelling in {folder, folder.replace("/", "\\")}:
                if spelling.encode() in data:
                    report.fail(f"holds the path {spelling}", path)
    return f"debug entry names {pdb_name}, GUID {dll_guid} age {entry.get('PDBAge')}"


# --- command line ----------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)

    def command(name, function, subject=None):
        """A subcommand; its report names the file of the option subject, or
        the subcommand itself."""
        sub = commands.add_parser(name, description=function.__doc__)
        sub.set_defaults(function=function, name=name, subject=subject)
        return sub

    sub = command("exports", exports_command, "binary")
    sub.add_argument("--format", choices=["pe", "elf"], required=True)
    sub.add_argument("--binary", required=True)
    sub.add_argument("--exports", type=exports_arg, required=True, help="Name=ordinal,... of the .def file")
    sub.add_argument("--objdump", default="objdump")
    sub.add_argument("--readobj", help="PE: read the DLL with llvm-readobj, not objdump")
    sub.add_argument("--unwind", action="store_true", help="PE: the DLL must have unwind data (.pdata)")
    sub.add_argument("--readelf", default="readelf")
    sub.add_argument("--sanitized", action="store_true", help="ELF: sanitizer runtime symbols are allowed")
    sub.add_argument("--imports", default="", help="PE: the C runtime functions, the exact list")
    sub.add_argument("--crt", default="msvcrt.dll", help="PE: the C runtime DLL that --imports come from")
    sub.add_argument("--machine", choices=sorted(PE_MACHINES), default="i386", help="PE: the DLL's machine")
    sub.add_argument("--image-version", default="", help="PE: major.minor image version")

    sub = command("objects", objects_command)
    sub.add_argument("--objects", required=True, help="the library's object files")
    sub.add_argument("--objdump", default="objdump")

    sub = command("key-scan", key_scan_command, "binary")
    sub.add_argument("--binary", required=True)
    sub.add_argument("--image", type=image_arg, required=True, help="the 16 key image digits")
    sub.add_argument("--mask", type=mask_arg, required=True, help="the mask, decimal or 0x hex")
    sub.add_argument("--objects", default="", help="the library's object files")

    sub = command("archive", archive_command, "archive")
    sub.add_argument("--archive", required=True, help="path of the zip")
    sub.add_argument("--expect", nargs="+", required=True, help="every file the zip must hold, below its folder")
    sub.add_argument("--same", nargs="*", default=[], help="MEMBER=PATH: member equals the built file")
    sub.add_argument("--readme", action="store_true", help="check README-host.txt's first line")
    sub.add_argument("--demo", action="store_true", help="built with the published demonstration key")
    sub.add_argument("--absent", nargs="*", default=[], help="files that must not exist")

    sub = command("import-library", import_library_command, "lib")
    sub.add_argument("--readobj", required=True, help="llvm-readobj")
    sub.add_argument("--lib", required=True, help="the import library")
    sub.add_argument("--dll", required=True, help="the DLL it imports from (the .def file's LIBRARY)")
    sub.add_argument("--exports", type=exports_arg, required=True, help="the DLL's exports")
    sub.add_argument("--machine", choices=sorted(IMPORT_MACHINES), default="i386")

    sub = command("version-resource", version_resource_command, "binary")
    reader = sub.add_mutually_exclusive_group(required=True)
    reader.add_argument("--windres", help="the cross binutils' windres")
    reader.add_argument("--readobj", help="llvm-readobj (for machines that windres cannot read: ARM64)")
    sub.add_argument("--binary", required=True)
    sub.add_argument("--version", required=True, help="1 to 4 numbers from 0 to 65535")
    for name in ("description", "original-filename", "internal-name", "product-name", "legal-copyright"):
        sub.add_argument(f"--{name}", required=True)

    sub = command("stack", stack_command)
    sub.add_argument("--objects", required=True, help="object files built with GCC's stack reports")
    sub.add_argument("--exports", type=exports_arg, required=True, help="the functions to walk from")
    sub.add_argument("--limit", type=int, default=2048, help="bytes an export may need at most")

    sub = command("pdb", pdb_command, "binary")
    sub.add_argument("--binary", required=True, help="the DLL")
    sub.add_argument("--pdb", required=True, help="its .pdb")
    sub.add_argument("--readobj", required=True, help="llvm-readobj")
    sub.add_argument("--pdbutil", required=True, help="llvm-pdbutil")
    sub.add_argument("--no-path", default="", help="folders that neither file may name, comma-separated")

    sub = command("hardening", hardening_command, "binary")
    sub.add_argument("--readobj", required=True, help="llvm-readobj")
    sub.add_argument("--binary", required=True)
    sub.add_argument("--system", required=True, help="the preset, as the release archive names it (win32, ...)")
    sub.add_argument("--objdump", default="llvm-objdump", help="llvm-objdump, for exports without unwind entries")
    sub.add_argument("--exports", type=exports_arg, required=True, help="the DLL's exports")

    args = parser.parse_args()
    report = Report(getattr(args, args.subject) if args.subject else args.name)
    try:
        summary = args.function(args, report)
    except Unreadable as error:
        report.fail(str(error))
        summary = ""
    return report.finish(summary)


if __name__ == "__main__":
    sys.exit(main())
