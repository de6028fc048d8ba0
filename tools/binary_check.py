#!/usr/bin/env python3
"""The checks that read built binaries, one subcommand each.

    binary_check.py exports           export and import tables, header fields, sections (PE and ELF)
    binary_check.py objects           no constructors, thread-local data or DllMain in the object files
    binary_check.py key-scan          Lumedra's key is not in a built file, its key image is
    binary_check.py archive           a release zip holds exactly the expected files
    binary_check.py import-library    one import member per export in a .lib or .dll.a
    binary_check.py version-resource  the VERSIONINFO of a DLL
    binary_check.py stack             worst-case stack depth of each export, from GCC's reports
    binary_check.py build-marks       BUILDINFO.txt, README-host's commit and the DLLs' SpecialBuild in the zips
    binary_check.py debug-sources     a MinGW DLL's .debug file resolves its exports to files of the checkout
    binary_check.py windows-version   a DLL's PE header names the oldest Windows it is for
    binary_check.py pdb               an MSVC-style DLL's debug entry names its .pdb by file name, and they match
    binary_check.py hardening         a Windows DLL's ASLR, DEP, load config, cookie, CFG, unwind data and CET
    binary_check.py abi               a Linux library and its public header against their committed baseline
    binary_check.py versions          header, version resource or SONAME, CMake package and pkg-config agree

Every subcommand reports the same way: one line `FAIL <what>: <message>` per
failure, then `OK <what>: <summary>` if there was none or `FAILED <what>: ...`
if there was; the exit status is 1 on any failure. The build hands over what
a binary must hold (the export names and ordinals as --exports
Name=ordinal,..., the DLL name, the import list, the machine, the
hardening), so nothing here reads the sources or the .def files, and nothing
here knows a preset.

PE images are read with pefile (Debian's python3-pefile; run this with the
Python that imports it, /usr/bin/python3); the LLVM and GNU tools only for
what pefile does not read: import-library archives, object files, the .pdb
(llvm-pdbutil) and the disassembly of an export without unwind data.
"""
import argparse
import collections
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import uuid
import zipfile
import xml.etree.ElementTree as ElementTree

try:
    import pefile
except ImportError:
    pefile = None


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




def number_arg(text):
    """A number as the build writes it: decimal or 0x-prefixed hex."""
    try:
        return int(text, 0)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number") from None


# --- PE images -------------------------------------------------------------
# Each check of a PE image is a rule: a function rule(pe, args, report) that
# reads what it needs from the image as pefile parsed it, reports each fault
# with report.fail and returns a few words for the summary line (or None).
# @rule(GROUP) adds it to the rules of one subcommand (STRUCTURE: exports
# --format pe; HARDENING; VERSION_RESOURCE; PDB; WINDOWS_VERSION), run in the order written.
# What a rule expects comes from the build, as an option of its subcommand
# (main() below), which the CMake code that owns the fact passes: for
# hardening the DLL's CorvaneLumedra_HARDENING property, for the others the
# arguments in cmake/Testing.cmake and the folders of tests/.

STRUCTURE, HARDENING, VERSION_RESOURCE, PDB, WINDOWS_VERSION = [], [], [], [], []


def rule(group):
    def register(function):
        group.append(function)
        return function
    return register


def parse_pe(path=None, data=None):
    """The PE image in the file path, or in data, as pefile parses it."""
    if pefile is None:
        raise Unreadable("no pefile module: install Debian's python3-pefile and run this with /usr/bin/python3")
    try:
        return pefile.PE(path, data=data)
    except (OSError, pefile.PEFormatError) as error:
        raise Unreadable(f"not a PE image: {error}") from error


def run_rules(group, args, report, pe=None):
    """Runs the group's rules on pe (else --binary, parsed once): the
    summaries joined."""
    if pe is None:
        pe = parse_pe(args.binary)
    with pe:
        summaries = [check(pe, args, report) for check in group]
    return ", ".join(s for s in summaries if s)


def text(raw):
    """A name as the image holds it (bytes, NUL-padded), as str."""
    return raw.rstrip(b"\0").decode("utf-8", "replace")


def directory(pe, name):
    """(RVA, size) of the data directory IMAGE_DIRECTORY_ENTRY_<name>."""
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY[f"IMAGE_DIRECTORY_ENTRY_{name}"]]
    return entry.VirtualAddress, entry.Size


def rva_of(pe, va):
    return va - pe.OPTIONAL_HEADER.ImageBase


def va_data(pe, va, size):
    """size bytes at the virtual address va, where one section holds them
    whole; None elsewhere."""
    rva = rva_of(pe, va)
    section = pe.get_section_by_rva(rva) if va else None
    if section is None or rva + size > section.VirtualAddress + section.Misc_VirtualSize:
        return None
    return pe.get_data(rva, size)


def exports_of(pe):
    """name -> (ordinal, RVA) of the export table, and the number of filled
    entries of its address table; None without an export table."""
    table = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if table is None:
        return None
    return ({text(e.name): (e.ordinal, e.address) for e in table.symbols if e.name},
            sum(1 for e in table.symbols if e.address))


def imports_of(pe):
    """DLL name (lower case) -> sorted imported names (#ordinal where by ordinal)."""
    return {text(dll.dll).lower(): sorted(text(i.name) if i.name else f"#{i.ordinal}" for i in dll.imports)
            for dll in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}


def load_config_of(pe):
    """The load config structure, or None where the image has none."""
    entry = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    return entry.struct if entry else None


def load_config_field(pe, name):
    """A field of the load config, 0 where there is none or it lies beyond
    the structure's Size."""
    return getattr(load_config_of(pe), name, 0) or 0


# The exception directory (.pdata) is an array of entries that start with
# the RVA of a function: 12 bytes each on x64 (start, end, unwind info), 8
# on ARM64 (start, unwind data). pefile splits x64's alone, so both are
# read here from the directory's bytes.
PDATA_ENTRY_SIZE = {0x8664: 12, 0xAA64: 8}


def unwind_starts(pe):
    """The function RVAs of the unwind entries."""
    rva, size = directory(pe, "EXCEPTION")
    width = PDATA_ENTRY_SIZE.get(pe.FILE_HEADER.Machine)
    if not rva or not width:
        return []
    data = pe.get_data(rva, size)
    return [struct.unpack_from("<I", data, at)[0] for at in range(0, len(data) - width + 1, width)]


def debug_entries(pe, kind):
    """The debug directory's entries of type IMAGE_DEBUG_TYPE_<kind>."""
    wanted = pefile.DEBUG_TYPE[f"IMAGE_DEBUG_TYPE_{kind}"]
    return [e for e in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []) if e.struct.Type == wanted]


# --- exports ---------------------------------------------------------------

@rule(STRUCTURE)
def machine(pe, args, report):
    """The COFF machine and the optional header's magic (PE32 or PE32+) of
    --machine and --magic."""
    if pe.FILE_HEADER.Machine != args.machine:
        name = pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine, "unknown")
        report.fail(f"machine {pe.FILE_HEADER.Machine:#x} ({name}), expected {args.machine:#x}")
    if pe.OPTIONAL_HEADER.Magic != args.magic:
        report.fail(f"optional header magic is {pe.OPTIONAL_HEADER.Magic:03x}, expected {args.magic:03x}")


@rule(STRUCTURE)
def nothing_runs_at_load(pe, args, report):
    """No entry point, no TLS directory, no constructor, destructor or TLS
    section."""
    entry = pe.OPTIONAL_HEADER.AddressOfEntryPoint
    if entry != 0:
        report.fail(f"the DLL has an entry point: AddressOfEntryPoint {entry}, expected 0")
    if directory(pe, "TLS") != (0, 0):
        report.fail("the DLL has a TLS directory (thread callbacks run at load)")
    sections = [text(s.Name) for s in pe.sections]
    for name in (".ctors", ".dtors", ".tls", ".CRT"):
        if name in sections:
            report.fail(f"the DLL has a {name} section (constructors, destructors or thread-local data)")


@rule(STRUCTURE)
def image_version(pe, args, report):
    version = f"{pe.OPTIONAL_HEADER.MajorImageVersion}.{pe.OPTIONAL_HEADER.MinorImageVersion}"
    if version != args.image_version:
        report.fail(f"image version is {version}, expected {args.image_version}")


@rule(STRUCTURE)
def exact_exports(pe, args, report):
    """Exactly the --exports by name and ordinal, undecorated, and no
    address table entry beside them."""
    exports = exports_of(pe)
    if exports is None:
        report.fail("no export table")
        return
    table, address_count = exports
    found = {name: ordinal for name, (ordinal, _) in table.items()}
    for name in found:
        if re.search(r"[@?]|^_", name):
            report.fail(f"decorated export name: {name}")
    if found != args.exports:
        report.fail(f"exports by name and ordinal are {sorted(found.items(), key=lambda e: e[1])}, "
                    f"expected {sorted(args.exports.items(), key=lambda e: e[1])}")
    if address_count != len(args.exports):
        report.fail(f"export address table has {address_count} entries, expected {len(args.exports)}")


@rule(STRUCTURE)
def exact_imports(pe, args, report):
    """Exactly the --imports functions of the C runtime DLL --crt."""
    expected = {args.crt.lower(): sorted(listed(args.imports))} if listed(args.imports) else {}
    found = imports_of(pe)
    if found != expected:
        report.fail(f"imports {found}, expected exactly {expected}")


def check_pe(args, report):
    """The machine, a minimal DLL (no entry point, no TLS directory, no
    constructor or TLS sections), the image version, exactly the exports by
    name and ordinal and exactly the C runtime imports. The DLL's hardening
    (DllCharacteristics, unwind data) is the hardening subcommand's."""
    if None in args.exports.values():
        raise Unreadable("a PE check needs every export as Name=ordinal")
    run_rules(STRUCTURE, args, report)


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
    if args.format == "pe":
        check_pe(args, report)
    else:
        check_elf(args, report)
    return f"exports {sorted(args.exports, key=lambda name: args.exports[name] or 0)}"


# --- objects ---------------------------------------------------------------

# Sections of code that runs at load or thread start, and of thread-local
# data, by the name objdump -h lists: the whole name, or a group of it
# (.tdata.x, .tls$); the MSVC-style compilers' .CRT$X sections by their
# prefix, the letter after it naming the list (C++ and C initializers XC and
# XI, terminators XP and XT, TLS callbacks XL) and the rest its order
# (.CRT$XCU, .CRT$XLB).
OBJECT_SECTIONS = (".ctors", ".dtors", ".init_array", ".fini_array", ".tls", ".tdata", ".tbss",
                   ".CRT$XC", ".CRT$XI", ".CRT$XP", ".CRT$XT", ".CRT$XL")


def objects_command(args, report):
    """Nothing in the library's own object files runs at load or thread
    start: no constructor, destructor or TLS sections, no DllMain."""
    objects = listed(args.objects)
    for obj in objects:
        sections = run(args.objdump, "-h", obj)
        for name in OBJECT_SECTIONS:
            rest = r"[A-Z]*" if name.startswith(".CRT$") else ""
            found = re.search(r"\s(" + re.escape(name) + rest + r")(\.|\$|\s)", sections)
            if found:
                report.fail(f"has a {found.group(1)} section (constructors, destructors or thread-local data)", obj)
        symbols = run(args.objdump, "-t", obj)
        # Defined in a section: .text in GNU objdump's table, a section
        # number above 0 in llvm-objdump's.
        if re.search(r"(\.text|\(sec\s+[1-9]\d*\)).*\b_?DllMain(@12)?\b", symbols):
            report.fail("defines an entry hook (DllMain)", obj)
    return f"{len(objects)} object file(s) without constructors, thread-local data or DllMain"


# --- key-scan --------------------------------------------------------------

def key_settings(path):
    """(image digits, mask) from a build_settings.h that the build wrote
    (0600, in a folder of the owner's alone): the key scan takes them from
    there, never from its command line, which process listings and test
    logs show."""
    header = read_bytes(path).decode("ascii", "replace")
    image = re.search(r'^#define LUMEDRA_KEY_IMAGE "([0-9]{16})"$', header, re.M)
    mask = re.search(r"^#define LUMEDRA_MASK ([0-9]+)$", header, re.M)
    if not image or not mask or not 1 <= int(mask.group(1)) <= 255:
        raise Unreadable(f"{path} defines no key image of 16 digits and mask of 1 to 255")
    return image.group(1), int(mask.group(1))


def key_scan_command(args, report):
    """The key (image digit XOR mask, 16 bytes) is not in the file: neither
    whole nor either 8-byte half (as x86-64 immediates would hold it). The
    image digits are, which shows that the scan reads the right file and can
    find a 16-byte run. In the object files not even 4 bytes of the key stand
    in a row: a compiler that folded image XOR mask into constants for i386
    would store the key as four 32-bit immediates. Neither the image, the
    mask nor the key is printed: the output goes to the test logs."""
    image, mask = key_settings(args.settings)
    digits = image.encode("ascii")
    key = bytes(d ^ mask for d in digits)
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

class Archive:
    """A release archive, a zip or a .tar.gz: its entries' names (folders
    ending in /), their bytes, and the target of each symbolic link."""

    def __init__(self, path):
        self.folder = os.path.basename(path)[: -len(".tar.gz" if path.endswith(".tar.gz") else ".zip")]
        try:
            if path.endswith(".tar.gz"):
                self.tar = tarfile.open(path)
                self.entries = {m.name + ("/" if m.isdir() else ""): m for m in self.tar.getmembers()}
            else:
                self.tar = None
                self.zip = zipfile.ZipFile(path)
                self.entries = {info.filename: info for info in self.zip.infolist()}
        except (OSError, zipfile.BadZipFile, tarfile.TarError) as error:
            raise Unreadable(f"{path} was not made or is no archive: {error}") from error

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        (self.tar or self.zip).close()

    def names(self):
        return list(self.entries)

    def link(self, name):
        """The target of the symbolic link name, or None for any other entry."""
        entry = self.entries[name]
        if self.tar:
            return entry.linkname if entry.issym() else None
        if (entry.external_attr >> 16) & 0o170000 == 0o120000:
            return self.zip.read(name).decode("utf-8")
        return None

    def read(self, name):
        if self.tar:
            member = self.entries[name]
            if not member.isfile():
                raise Unreadable(f"{name} is no regular file in the archive")
            return self.tar.extractfile(member).read()
        return self.zip.read(name)


def archive_command(args, report):
    """The release archive holds exactly the --expect files under one
    top-level folder named like the archive (no tests, no example host, no
    GoogleTest); the --links among them are symbolic links to the names
    given and every other one a file of its own (no copy in a link's
    place); the --same members are byte for byte the build's files; with
    --readme, README-host.txt's first line warns of the published
    demonstration key exactly when --demo is given; no --absent file (a
    stale archive of the other kind) is left beside it."""
    with Archive(args.archive) as archive:
        folder = archive.folder
        names = archive.names()
        outside = [n for n in names if n.split("/")[0] != folder]
        if outside:
            report.fail(f"entries outside the top-level folder {folder}/: {outside}")
        files = {n[len(folder) + 1:] for n in names if not n.endswith("/") and n.startswith(folder + "/")}
        expected = set(args.expect)
        links = dict(pair.split("=", 1) for pair in args.links)
        for name in sorted(files):
            target = archive.link(f"{folder}/{name}")
            if name in links and target != links[name]:
                report.fail(f"{name} is {'a link to ' + target if target else 'no link'}, expected a link to {links[name]}")
            elif name not in links and target is not None:
                report.fail(f"{name} is a link to {target}, expected a file")
        for name in sorted(files - expected):
            report.fail(f"unexpected file in the archive: {name}")
        for name in sorted(expected - files):
            report.fail(f"missing from the archive: {name}")
        for pair in args.same:
            member, built = pair.split("=", 1)
            if member in files and member not in links and archive.read(f"{folder}/{member}") != read_bytes(built):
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




# --- nupkg -----------------------------------------------------------------

NUGET_MACHINES = {"win-x86": 0x14C, "win-x64": 0x8664, "win-arm64": 0xAA64, "linux-x64": 62, "linux-arm64": 183}


def native_machine(data):
    """The machine of a PE (COFF Machine) or ELF (e_machine) file, or None."""
    if data[:4] == b"\x7fELF":
        return struct.unpack_from("<H", data, 18)[0]
    if data[:2] == b"MZ":
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] == b"PE\0\0":
            return struct.unpack_from("<H", data, pe + 4)[0]
    return None


def nupkg_command(args, report):
    """The NuGet package as NuGet lays one out: its .nuspec names --id and
    --version, authors, a licence, a description and asks for no licence
    acceptance; lib/<--framework>/ holds the assembly and its XML
    documentation (which documents the public classes); LICENSE; for each
    --runtime RID, runtimes/<RID>/native/ holds Corvane's and Lumedra's
    library (.dll on win-*, lib*.so on linux-*) built for that RID's
    machine; nothing else but what nuget pack itself adds; the --same
    members are byte for byte the given files."""
    try:
        package = zipfile.ZipFile(args.package)
    except (OSError, zipfile.BadZipFile) as error:
        raise Unreadable(f"{args.package} was not made or is no zip: {error}") from error
    with package:
        names = set(package.namelist())
        expected = {f"{args.id}.nuspec", "[Content_Types].xml", "_rels/.rels", "LICENSE",
                    f"lib/{args.framework}/{args.id}.dll", f"lib/{args.framework}/{args.id}.xml"}
        for rid in args.runtime:
            if rid not in NUGET_MACHINES:
                raise Unreadable(f"no machine known for the runtime {rid}")
            for library in ("Corvane", "Lumedra"):
                name = f"{library}.dll" if rid.startswith("win-") else f"lib{library}.so"
                expected.add(f"runtimes/{rid}/native/{name}")
        core = [n for n in names if re.fullmatch(r"package/services/metadata/core-properties/[^/]+\.psmdcp", n)]
        if len(core) != 1:
            report.fail(f"{len(core)} core-properties parts, expected 1")
        for name in sorted(names - expected - set(core)):
            report.fail(f"unexpected file in the package: {name}")
        for name in sorted(expected - names):
            report.fail(f"missing from the package: {name}")
        for name in sorted(n for n in names & expected if n.startswith("runtimes/")):
            rid = name.split("/")[1]
            found = native_machine(package.read(name))
            if found != NUGET_MACHINES[rid]:
                report.fail(f"{name} is for machine {found!r}, expected {NUGET_MACHINES[rid]:#x} ({rid})")
        nuspec_name = f"{args.id}.nuspec"
        if nuspec_name in names:
            root = ElementTree.fromstring(package.read(nuspec_name))
            metadata = {child.tag.split("}")[-1]: (child.text or "").strip()
                        for child in root.iter() if child.tag.split("}")[-1] != "metadata"}
            for field, wanted in (("id", args.id), ("version", args.version)):
                if metadata.get(field) != wanted:
                    report.fail(f"the .nuspec's {field} is {metadata.get(field)!r}, expected {wanted!r}")
            for field in ("authors", "description"):
                if not metadata.get(field):
                    report.fail(f"the .nuspec has no {field}")
            if not (metadata.get("license") or metadata.get("licenseUrl")):
                report.fail("the .nuspec names no licence")
            if metadata.get("requireLicenseAcceptance", "false") != "false":
                report.fail("the .nuspec asks for licence acceptance")
            report.note(f"nuspec: {sorted(metadata.items())}")
        docs = f"lib/{args.framework}/{args.id}.xml"
        if docs in names:
            text_of_docs = package.read(docs).decode("utf-8")
            for member in ("T:CorvaneLumedra.Corvane", "T:CorvaneLumedra.Lumedra", "T:CorvaneLumedra.NativeLibraries"):
                if f'name="{member}"' not in text_of_docs:
                    report.fail(f"the XML documentation does not document {member}")
        for pair in args.same:
            member, built = pair.split("=", 1)
            if member in names and package.read(member) != read_bytes(built):
                report.fail(f"{member} differs from {built}")
    for name in sorted(names):
        report.note(name)
    return f"{len(names)} entries, runtimes {' '.join(args.runtime)}"


# --- import-library --------------------------------------------------------

def archive_members(readobj_output):
    """One dict per archive member that llvm-readobj --file-headers
    describes: its fields, Symbol as a list."""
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


def short_import_dlls(data):
    """symbol -> DLL name of each short import member of an ar archive, as
    the member's own data holds them (the header of 20 bytes, then the
    symbol and the DLL name, each ending in a zero byte): what a linker
    takes the DLL name from, where llvm-readobj names the member by its
    archive header."""
    if not data.startswith(b"!<arch>\n"):
        raise Unreadable("not an ar archive")
    at, found = 8, {}
    while at + 60 <= len(data):
        size = int(data[at + 48:at + 58].decode("ascii", "replace").strip() or 0)
        member = data[at + 60:at + 60 + size]
        if member[:4] == b"\0\0\xff\xff":
            symbol, dll = member[20:].split(b"\0")[:2]
            found[symbol.decode("ascii", "replace")] = dll.decode("ascii", "replace")
        at += 60 + size + (size & 1)
    return found


def import_library_command(args, report):
    """Every object member is COFF for the machine --machine; one short
    import member per export, naming the DLL --dll, of type code, with the
    cdecl symbols and nothing else, imported by the plain export name: with
    --decorated (x86) _Name and __imp__Name, name type "noprefix" (the
    loader looks up the name without the underscore); else Name and
    __imp_Name, name type "name". No member for a name that is not an
    export, and none twice. Each import member names --dll in its archive
    header and in its own data."""
    prefix, name_type = ("_", "noprefix") if args.decorated else ("", "name")
    imp = "__imp_" + prefix
    imports = {}
    for member in archive_members(run(args.readobj, "--file-headers", args.lib)):
        if member.get("Format") != "COFF-import-file":
            machine = re.search(r"\((0x[0-9A-Fa-f]+)\)$", member.get("Machine", ""))
            if not machine or int(machine.group(1), 16) != args.machine:
                report.fail(f"member {member['File']} is {member.get('Format')} for machine "
                            f"{member.get('Machine')}, expected COFF for {args.machine:#x}")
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
    for symbol, dll in sorted(short_import_dlls(read_bytes(args.lib)).items()):
        if dll != args.dll:
            report.fail(f"{symbol}: the import member names {dll}, expected {args.dll}")
    for name in sorted(set(args.exports) - set(imports)):
        report.fail(f"{name}: exported by the DLL, but the import library has no member for it")
    for name in sorted(set(imports) - set(args.exports)):
        report.fail(f"{name}: in the import library, but not an export of the DLL")
    return f"{args.dll}, {len(imports)} imports: {' '.join(sorted(imports))}"


# --- version-resource ------------------------------------------------------

VFT_DLL = 2


def version_info(pe):
    """(fixed file info, [(string table's language and code page,
    {name: value})], [Translation values]) of the image's one
    VERSIONINFO."""
    infos = getattr(pe, "VS_VERSIONINFO", [])
    if len(infos) != 1 or len(getattr(pe, "VS_FIXEDFILEINFO", [])) != 1:
        raise Unreadable(f"{len(infos)} version resources, expected 1")
    tables, translations = [], []
    for block in pe.FileInfo[0]:
        for table in getattr(block, "StringTable", []):
            tables.append((text(table.LangID), {text(k): text(v) for k, v in table.entries.items()}))
        for var in getattr(block, "Var", []):
            translations.append(var)
    return pe.VS_FIXEDFILEINFO[0], tables, translations


@rule(VERSION_RESOURCE)
def fixed_version(pe, args, report):
    """FILEVERSION and PRODUCTVERSION equal to --version (missing parts are
    0), file type DLL."""
    fixed, _, _ = version_info(pe)
    parts = [int(p) for p in args.version.split(".")]
    parts += [0] * (4 - len(parts))
    for name, ms, ls in (("FILEVERSION", fixed.FileVersionMS, fixed.FileVersionLS),
                         ("PRODUCTVERSION", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        found = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if found != parts:
            report.fail(f"{name} is {found}, expected {parts}")
    if fixed.FileType != VFT_DLL:
        report.fail(f"file type is {fixed.FileType:#x}, expected VFT_DLL ({VFT_DLL})")


VS_FF_SPECIALBUILD = 0x20


@rule(VERSION_RESOURCE)
def special_build(pe, args, report):
    """VS_FF_SPECIALBUILD and a SpecialBuild string of the text
    --special-build, both there, or (the text empty) neither."""
    fixed, tables, _ = version_info(pe)
    flagged = bool(fixed.FileFlags & VS_FF_SPECIALBUILD)
    if flagged != bool(args.special_build):
        report.fail(f"FILEFLAGS {fixed.FileFlags:#x}: VS_FF_SPECIALBUILD {'set' if flagged else 'clear'}, "
                    f"expected it {'set' if args.special_build else 'clear'}")
    found = [strings["SpecialBuild"] for _, strings in tables if "SpecialBuild" in strings]
    if found != ([args.special_build] if args.special_build else []):
        report.fail(f"SpecialBuild is {found}, expected {args.special_build or 'none'!r}")
    return "special build" if flagged else None


@rule(VERSION_RESOURCE)
def version_strings(pe, args, report):
    """One string table, whose FileVersion and ProductVersion are --version
    and whose names are as given; one translation, naming the string
    table's language and code page."""
    _, tables, translations = version_info(pe)
    if len(tables) != 1:
        report.fail(f"string tables {[language for language, _ in tables]}, expected exactly one")
        return None
    language, strings = tables[0]
    expected = {
        "FileDescription": args.description,
        "FileVersion": args.version,
        "ProductVersion": args.version,
        "OriginalFilename": args.original_filename,
        "InternalName": args.internal_name,
        "ProductName": args.product_name,
        "LegalCopyright": args.legal_copyright,
    }
    if args.special_build:
        expected["SpecialBuild"] = args.special_build
    for name, value in expected.items():
        if strings.get(name) != value:
            report.fail(f"{name} is {strings.get(name)!r}, expected {value!r}")
    for name in sorted(set(strings) - set(expected)):
        report.fail(f"unexpected string {name} = {strings[name]!r}")
    # pefile keeps the last pair of a Translation; ValueLength counts them
    # (4 bytes each).
    pairs = [(var, var.entry.get(b"Translation")) for var in translations if b"Translation" in var.entry]
    if len(pairs) != 1 or pairs[0][0].ValueLength != 4:
        report.fail(f"translation is {[value for _, value in pairs]}, expected one language and code page")
    else:
        pair = "".join(f"{int(n, 16):04X}" for n in pairs[0][1].split())
        if language.upper() != pair:
            report.fail(f"string table '{language}' does not match the translation {pair}")
    return f"version {args.version}, {strings}"


def version_resource_command(args, report):
    """The DLL's one VERSIONINFO, as pefile reads it back from the built
    file."""
    return run_rules(VERSION_RESOURCE, args, report)


# --- build-marks -----------------------------------------------------------

def build_marks_command(args, report):
    """What an archive says about its build: every --archive holds
    BUILDINFO.txt naming --commit, the demonstration key (--demo) and the
    signing (--signed) as they are; a README-host.txt in it names --commit;
    every DLL in its bin/ carries VS_FF_SPECIALBUILD and the SpecialBuild text
    --special-build exactly when --demo is given."""
    dlls = 0
    for path in args.archive:
        name = os.path.basename(path)
        with Archive(path) as archive:
            members = {entry.split("/", 1)[-1]: entry for entry in archive.names()}
            if "BUILDINFO.txt" not in members:
                report.fail("no BUILDINFO.txt", name)
            else:
                lines = archive.read(members["BUILDINFO.txt"]).decode("utf-8").splitlines()
                wanted = {"Source commit": args.commit, "Demonstration key": "yes" if args.demo else "no",
                          "Signed": "yes" if args.signed else "no"}
                for key, value in wanted.items():
                    found = [line for line in lines if line.startswith(key + ": ")]
                    said = found[0][len(key) + 2:] if found else None
                    if said is None or (said != value and not said.startswith(value + ":")):
                        report.fail(f"BUILDINFO.txt says {key}: {said!r}, expected {value!r}", name)
            if "README-host.txt" in members:
                readme = archive.read(members["README-host.txt"]).decode("utf-8")
                if args.commit not in readme:
                    report.fail(f"README-host.txt does not name the commit {args.commit!r}", name)
            marks = argparse.Namespace(special_build=args.special_build if args.demo else "")
            for member in sorted(m for m in members if m.startswith("bin/") and m.lower().endswith(".dll")):
                dlls += 1
                dll = Report(f"{name}: {member}")
                run_rules([special_build], marks, dll, parse_pe(data=archive.read(members[member])))
                report.failures += dll.failures
    return (f"{len(args.archive)} archives, {dlls} DLLs: commit {args.commit}, "
            f"{'demo' if args.demo else 'not demo'}, {'signed' if args.signed else 'unsigned'}")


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
# What the build says a Windows DLL must carry (corvanelumedra_shared_library
# in cmake/SharedLibrary.cmake, from the facts of cmake/Machine.cmake): the
# exact DllCharacteristics, the load config's size, the cookie's default,
# Control Flow Guard's flags (or none), unwind data (or none), CET.

@rule(HARDENING)
def dll_characteristics(pe, args, report):
    """Exactly the --dll-characteristics flags."""
    value = pe.OPTIONAL_HEADER.DllCharacteristics
    prefix = "IMAGE_DLLCHARACTERISTICS_"
    flags = {name[len(prefix):] for name, bit in pefile.retrieve_flags(pefile.DLL_CHARACTERISTICS, prefix)
             if value & bit}
    unnamed = value & ~sum(bit for _, bit in pefile.retrieve_flags(pefile.DLL_CHARACTERISTICS, prefix))
    if unnamed:
        flags.add(f"{unnamed:#x}")
    expected = set(listed(args.dll_characteristics))
    if flags != expected:
        report.fail(f"DllCharacteristics {sorted(flags)}, expected exactly {sorted(expected)}")
    return f"DllCharacteristics {' '.join(sorted(flags))}"


@rule(HARDENING)
def load_config(pe, args, report):
    """A load config directory whose data directory and own Size are
    --load-config-size."""
    rva, size = directory(pe, "LOAD_CONFIG")
    config_size = load_config_field(pe, "Size") if rva else 0
    if not rva or size != args.load_config_size or config_size != args.load_config_size:
        report.fail(f"load config directory {rva:#x} of {size:#x} bytes, Size {config_size:#x}; "
                    f"expected {args.load_config_size:#x} bytes")
    return f"load config {config_size:#x} bytes"


@rule(HARDENING)
def loader_set_cookie(pe, args, report):
    """SecurityCookie names a cookie in the image holding the loader's
    default, --default-cookie, so that the loader sets it."""
    va = load_config_field(pe, "SecurityCookie")
    width = 8 if pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS else 4
    cookie = va_data(pe, va, width)
    value = int.from_bytes(cookie, "little") if cookie else None
    if value != args.default_cookie:
        report.fail(f"SecurityCookie {va:#x} holds {value if value is None else hex(value)}"
                    f", expected a cookie in the image holding the loader's default {args.default_cookie:#x}")
    return f"cookie {'at RVA ' + hex(rva_of(pe, va)) if va else 'none'}"


def guard_targets(pe):
    """The RVAs in Control Flow Guard's function table: GuardCFFunctionCount
    entries of 4 bytes and as many more as GuardFlags' top four bits say."""
    count = load_config_field(pe, "GuardCFFunctionCount")
    stride = 4 + (load_config_field(pe, "GuardFlags") >> 28)
    data = va_data(pe, load_config_field(pe, "GuardCFFunctionTable"), count * stride) if count else None
    return {struct.unpack_from("<I", data, at)[0] for at in range(0, len(data), stride)} if data else set()


@rule(HARDENING)
def control_flow_guard(pe, args, report):
    """With --guard-flags: those GuardFlags, a check function pointer and a
    function table holding every export; without: no guard field set."""
    flags = load_config_field(pe, "GuardFlags")
    count = load_config_field(pe, "GuardCFFunctionCount")
    table = guard_targets(pe)
    if args.guard_flags is None:
        if flags or count or load_config_field(pe, "GuardCFCheckFunctionPointer"):
            report.fail(f"Control Flow Guard fields set (flags {flags:#x}, {count} targets), "
                        "where this build has no CFG")
    else:
        if flags != args.guard_flags:
            report.fail(f"GuardFlags {flags:#x}, expected {args.guard_flags:#x}")
        if not load_config_field(pe, "GuardCFCheckFunctionPointer"):
            report.fail("no GuardCFCheckFunction pointer")
        if count != len(table) or not table:
            report.fail(f"GuardCFFunctionCount {count}, table of {len(table)} entries")
        exports = (exports_of(pe) or ({}, 0))[0]
        for name in sorted(args.exports):
            rva = exports.get(name, (0, 0))[1]
            if rva not in table:
                report.fail(f"the export at {rva:#x} is not a valid call target in the guard table", name)
    return f"CFG {len(table)} targets flags {flags:#x}"


# IMAGE_SCN_MEM_WRITE, of a section's Characteristics.
SCN_MEM_WRITE = 0x80000000


@rule(HARDENING)
def guard_pointers_read_only(pe, args, report):
    """With --guard-flags: Control Flow Guard's check pointer, and with
    --guard-dispatch its dispatch pointer too, which the loader fills, lie
    in a section that is not writable (.00cfg); else code that can write
    memory could turn the guard off."""
    if args.guard_flags is None:
        return None
    fields = ["GuardCFCheckFunctionPointer"] + (["GuardCFDispatchFunctionPointer"] if args.guard_dispatch else [])
    for field in fields:
        va = load_config_field(pe, field)
        section = pe.get_section_by_rva(rva_of(pe, va)) if va else None
        if not va:
            report.fail(f"no {field}")
        elif section is None:
            report.fail(f"{field} {va:#x} lies in no section")
        elif section.Characteristics & SCN_MEM_WRITE:
            report.fail(f"{field} {va:#x} lies in the writable section {text(section.Name)}")
    return f"guard pointers in read-only data ({len(fields)})"


# Every __fastfail in the code must give FAST_FAIL_STACK_COOKIE_CHECK_FAILURE,
# 2, set by the instruction before it: on x86 and x64 int 0x29 with the code
# in ECX, on ARM64 brk #0xF003 with the code in x0. llvm-objdump writes the
# immediates in hex from version 15 on, in decimal before.
FAST_FAIL_CODE = 2
X86_FAST_FAIL = (re.compile(r"\tint\s+\$(0x29|41)$"), re.compile(r"\tmovl\s+\$(0x2|2), %ecx$"))
FAST_FAIL = {
    0x14C: X86_FAST_FAIL,
    0x8664: X86_FAST_FAIL,
    0xAA64: (re.compile(r"\tbrk\s+#(0xf003|61443)$"), re.compile(r"\tmov\s+[xw]0, #(0x2|2)$")),
}


def fast_fail_listing(pe, args):
    """The code's instruction lines (llvm-objdump) and the index of every
    __fastfail among them."""
    trap = FAST_FAIL[pe.FILE_HEADER.Machine][0]
    listing = [line for line in run(args.objdump, "-d", "--no-show-raw-insn", args.binary).splitlines()
               if re.match(r"^\s*[0-9a-f]+:\s", line)]
    return listing, [i for i, line in enumerate(listing) if trap.search(line)]


@rule(HARDENING)
def fast_fail_code(pe, args, report):
    """Every __fastfail of the code is preceded by the instruction that sets
    its code to FAST_FAIL_CODE, and there is one: the stack check's failure
    ends the process as a failed stack check."""
    code = FAST_FAIL[pe.FILE_HEADER.Machine][1]
    listing, traps = fast_fail_listing(pe, args)
    if not traps:
        report.fail("no __fastfail in the code: the stack check cannot end the process")
    for i in traps:
        if i == 0 or not code.search(listing[i - 1]):
            report.fail(f"__fastfail without code {FAST_FAIL_CODE} set just before it: "
                        f"{listing[i - 1].strip() if i else ''} / {listing[i].strip()}")
    return f"__fastfail code {FAST_FAIL_CODE} ({len(traps)})"


# Before Windows 8 the fast-fail instruction raises an access violation that
# a handler may continue, at the instruction or past it: whatever follows it
# must lead back to it. An unconditional jump (x86 and x64 jmp, ARM64 b)
# right after it, to the instruction that sets its code.
JUMP_BACK = re.compile(r"\t(jmp[lqw]?|b)\s+0x([0-9a-f]+)")


def instruction_address(line):
    return int(line.split(":", 1)[0], 16)


@rule(HARDENING)
def fast_fail_never_returns(pe, args, report):
    """Every __fastfail of the code is followed by a jump back to the
    instruction that sets its code: nothing falls through it."""
    listing, traps = fast_fail_listing(pe, args)
    for i in traps:
        after = listing[i + 1] if i + 1 < len(listing) else ""
        jump = JUMP_BACK.search(after)
        if i == 0 or not jump or int(jump.group(2), 16) != instruction_address(listing[i - 1]):
            report.fail(f"__fastfail at {instruction_address(listing[i]):#x} falls through "
                        f"(not followed by a jump back to the instruction before it): "
                        f"{listing[i].strip()} / {after.strip() or 'end of code'}")
    return f"__fastfail loops ({len(traps)})"


# A function that needs no unwind entry: up to its first return or jump it
# neither moves the stack pointer nor calls (x64: push, sub/add of rsp, call;
# ARM64: stores or moves of sp, bl/blr), so the unwinder's default (the
# return address at the stack pointer, or in the link register) holds.
# pefile has no disassembler: llvm-objdump lists the code.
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


@rule(HARDENING)
def unwind_data(pe, args, report):
    """With --unwind: unwind data with an entry at every export that sets up
    a frame; without: no exception directory."""
    rva, size = directory(pe, "EXCEPTION")
    starts = set(unwind_starts(pe))
    if args.unwind:
        if not rva or not starts:
            report.fail("no unwind data (exception directory empty)")
        for name, (_, export) in sorted((exports_of(pe) or ({}, 0))[0].items()):
            if export not in starts and not frameless(args.objdump, args.binary, pe.OPTIONAL_HEADER.ImageBase + export):
                report.fail(f"no unwind entry starts at the export ({export:#x}), which sets up a frame", name)
    elif (rva, size) != (0, 0):
        report.fail(f"exception directory {rva:#x} of {size} bytes, where this machine wants no unwind data")
    return f"unwind entries {len(starts)}"


# IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT, in the debug directory's
# EX_DLLCHARACTERISTICS entry.
CET_COMPAT = 0x1


@rule(HARDENING)
def cet_compatible(pe, args, report):
    """CET_COMPAT exactly with --cet."""
    cet = False
    for entry in debug_entries(pe, "EX_DLLCHARACTERISTICS"):
        data = pe.get_data(entry.struct.AddressOfRawData, 4) if entry.struct.SizeOfData >= 4 else b""
        cet |= bool(data and struct.unpack("<I", data)[0] & CET_COMPAT)
    if cet != args.cet:
        report.fail(f"CET_COMPAT {'present' if cet else 'missing'}, expected {'it' if args.cet else 'none'}")
    return f"CET {'yes' if cet else 'no'}"


def hardening_command(args, report):
    """Checks the DLL's hardening against what the build asks for and
    prints the fields it read."""
    return f"{os.path.getsize(args.binary)} bytes, " + run_rules(HARDENING, args, report)


# --- windows-version -------------------------------------------------------

@rule(WINDOWS_VERSION)
def oldest_windows(pe, args, report):
    """The PE header's operating-system and subsystem versions are both
    --version (major.minor), the oldest Windows the DLL is for."""
    header = pe.OPTIONAL_HEADER
    found = {kind: f"{getattr(header, f'Major{kind}Version')}.{getattr(header, f'Minor{kind}Version')}"
             for kind in ("OperatingSystem", "Subsystem")}
    for kind, version in found.items():
        if version != args.version:
            report.fail(f"{kind} version is {version}, expected {args.version}")
    return f"operating system {found['OperatingSystem']}, subsystem {found['Subsystem']}"


def windows_version_command(args, report):
    """The oldest Windows that the DLL's header names."""
    return run_rules(WINDOWS_VERSION, args, report)


# --- paths -----------------------------------------------------------------
# Bytes that continue a path name: a folder named in a file is a whole path
# prefix only where none of these comes before it (else it is the tail of
# another path: C:\\CorvaneLumedra\\corvane\\src is not the folder /src) and
# none but a separator after it (/srcfoo is another folder).
PATH_BYTE = rb"A-Za-z0-9_.~+@%$-"


def named_folders(data, folders):
    """The spellings (with / and with \\) of each of folders that data names
    as a whole path prefix, at separator boundaries."""
    found = []
    for folder in folders:
        folder = folder.rstrip("/\\")
        if not folder:
            continue
        for spelling in sorted({folder, folder.replace("/", "\\")}):
            pattern = (rb"(?<![/\\" + PATH_BYTE + rb"])" + re.escape(spelling.encode())
                       + rb"(?![" + PATH_BYTE + rb"])")
            if re.search(pattern, data):
                found.append(spelling)
    return found


# --- pdb -------------------------------------------------------------------

def codeview(pe):
    """The one CodeView entry of the debug directory, as pefile reads it."""
    entries = debug_entries(pe, "CODEVIEW")
    if len(entries) != 1:
        raise Unreadable(f"{len(entries)} CodeView debug entries, expected 1")
    return entries[0].entry


@rule(PDB)
def pdb_named_and_matching(pe, args, report):
    """The CodeView entry is RSDS, names the .pdb --pdb by its file name
    alone, with no folder, and has the same GUID and age as that .pdb (read
    by llvm-pdbutil)."""
    entry = codeview(pe)
    pdb_name = os.path.basename(args.pdb)
    if entry is None or getattr(entry, "CvSignature", None) != b"RSDS":
        report.fail(f"CodeView entry is not RSDS: signature {getattr(entry, 'CvSignature', None)}")
        return None
    named = text(entry.PdbFileName)
    if named != pdb_name:
        report.fail(f"the debug entry names {named!r}, expected the file name {pdb_name!r} alone")
    dll_guid = str(uuid.UUID(fields=(entry.Signature_Data1, entry.Signature_Data2, entry.Signature_Data3,
                                     entry.Signature_Data4, entry.Signature_Data5,
                                     int.from_bytes(entry.Signature_Data6, "big")))).upper()
    summary = run(args.pdbutil, "dump", "--summary", args.pdb)
    pdb_guid = re.search(r"GUID: \{([0-9A-Fa-f-]+)\}", summary)
    pdb_age = re.search(r"Age: (\d+)", summary)
    if not pdb_guid or not pdb_age:
        raise Unreadable(f"no GUID or age in {args.pdb}")
    if dll_guid != pdb_guid.group(1).upper() or entry.Age != int(pdb_age.group(1)):
        report.fail(f"the DLL wants GUID {dll_guid} age {entry.Age}, {pdb_name} has "
                    f"{pdb_guid.group(1)} age {pdb_age.group(1)}")
    return f"debug entry names {pdb_name}, GUID {dll_guid} age {entry.Age}"


@rule(PDB)
def no_build_paths(pe, args, report):
    """Neither the DLL nor the .pdb holds any of the --no-path paths (the
    build's and the source's folders), in either slash."""
    for path in (args.binary, args.pdb):
        for spelling in named_folders(read_bytes(path), listed(args.no_path)):
            report.fail(f"holds the path {spelling}", path)


@rule(PDB)
def pdb_sources(pe, args, report):
    """What the PDB tells of the sources: every object module that a
    compiler made has its compile record (S_COMPILE3), the --compiled ones
    among them; every source file has a SHA-256 checksum, and each under
    --source-root equals the file of that path in --source-dir; the
    SourceLink stream maps --source-root to --source-link, or (none given)
    there is no such stream."""
    modules = re.findall(r"^\s*Mod (\d+) \| `([^`]*)`", run(args.pdbutil, "dump", "--modules", args.pdb), re.M)
    compiled = [(index, name) for index, name in modules
                if name.endswith(".obj") and not name.endswith(" created from .res files")]
    with_record = set()
    for index, name in compiled:
        symbols = run(args.pdbutil, "dump", "--symbols", f"-modi={int(index)}", args.pdb)
        if "S_COMPILE3" in symbols:
            with_record.add(name)
        else:
            report.fail(f"module {name} has no compile record (S_COMPILE3)")
    for wanted in listed(args.compiled):
        if not any(wanted.replace("/", "\\") in name.replace("/", "\\") for name in with_record):
            report.fail(f"no module compiled from {wanted} with a compile record")

    files = set(re.findall(r"^\s*- \(([^)]*)\) (.+)$", run(args.pdbutil, "dump", "--files", args.pdb), re.M))
    root = args.source_root.rstrip("\\") + "\\"
    matched = 0
    for checksum, name in sorted(files):
        kind, _, digest = checksum.partition(": ")
        if kind != "SHA-256":
            report.fail(f"{name}: checksum {kind}, expected SHA-256")
            continue
        if args.source_dir and name.startswith(root):
            local = os.path.join(args.source_dir, *name[len(root):].split("\\"))
            if os.path.isfile(local):
                if hashlib.sha256(read_bytes(local)).hexdigest().upper() != digest.upper():
                    report.fail(f"{name}: SHA-256 {digest} is not that of {local}")
                matched += 1

    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "sourcelink.json")
        result = subprocess.run([args.pdbutil, "export", "--stream=sourcelink", f"--out={out}", args.pdb],
                                capture_output=True, text=True)
        stream = read_bytes(out) if result.returncode == 0 and os.path.exists(out) else None
    if args.source_link:
        expected = {"documents": {root + "*": args.source_link + "*"}}
        try:
            found = json.loads(stream) if stream is not None else None
        except ValueError:
            found = stream
        if found != expected:
            report.fail(f"SourceLink stream {found!r}, expected {expected!r}")
    elif stream is not None:
        report.fail(f"a SourceLink stream ({len(stream)} bytes), where none was asked for")
    return (f"{len(with_record)} compiled modules with compile records, {len(files)} source files with SHA-256, "
            f"{matched} matching the checkout, SourceLink {'to ' + args.source_link if args.source_link else 'none'}")


def pdb_command(args, report):
    """The DLL's debug directory and its .pdb belong together and name no
    path of the build."""
    return run_rules(PDB, args, report)


# --- debug-sources ---------------------------------------------------------

def debug_sources_command(args, report):
    """A MinGW DLL's separate DWARF file finds its sources from the
    checkout: addr2line resolves every export (by its symbol in the .debug
    file) to a path relative to the checkout, of a file that exists in
    --source-dir; and the file names none of the --no-path folders."""
    symbols = {}
    for line in run(args.nm, args.debug).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "Tt":
            symbols[fields[2]] = int(fields[0], 16)
    resolved = []
    for name in args.exports:
        address = symbols.get(name, symbols.get("_" + name))
        if address is None:
            report.fail(f"no symbol for the export {name}")
            continue
        where = run(args.addr2line, "-e", args.debug, hex(address)).strip()
        path, _, line = where.rpartition(":")
        relative = path[2:] if path.startswith("./") else path
        if not path or path.startswith("??") or os.path.isabs(path) or re.match(r"[A-Za-z]:", path):
            report.fail(f"{name} resolves to {where!r}, expected a path relative to the checkout")
        elif not os.path.isfile(os.path.join(args.source_dir, relative)):
            report.fail(f"{name} resolves to {where!r}, which is no file of {args.source_dir}")
        else:
            resolved.append(f"{name} {relative}:{line}")
    for spelling in named_folders(read_bytes(args.debug), listed(args.no_path)):
        report.fail(f"holds the path {spelling}")
    return ", ".join(resolved)


# --- abi -------------------------------------------------------------------
# What a release may not change within a major version (docs/compatibility.md):
# the library's ABI as abidiff sees it (exported symbols, SONAME) and the
# public header's published lines: every size and limit (#define NAME number,
# the version numbers apart), the calling convention, each typedef and
# declaration of an export. Both are
# held to a baseline committed beside the tests; additions pass.

def header_api(path):
    """The public header's lines that the ABI promise covers, as written."""
    lines = []
    for line in read_bytes(path).decode().splitlines():
        line = line.strip()
        if re.fullmatch(r"#define [A-Z0-9_]+ [0-9]+", line) and "_VERSION_" not in line:
            lines.append(line)
        elif re.match(r"(typedef |[A-Z]+_API |#define [A-Z]+_CALL\b)", line):
            lines.append(line)
    return lines


def abi_command(args, report):
    """abidiff of the built library against the baseline (additions
    allowed), and every baseline line of the public header still in it."""
    api = header_api(args.header)
    if args.update:
        subprocess.run([args.abidw, "--no-corpus-path", "--out-file", args.baseline, args.binary], check=True)
        with open(args.header_baseline, "w") as f:
            f.write("".join(line + "\n" for line in api))
        return f"baselines written: {args.baseline}, {args.header_baseline}"
    result = subprocess.run([args.abidiff, "--no-added-syms", args.baseline, args.binary],
                            capture_output=True, text=True)
    if result.returncode & 3:
        raise Unreadable(f"abidiff failed ({result.returncode}): {result.stderr.strip()}")
    if result.returncode:
        report.fail(f"abidiff finds changes to the baseline {args.baseline}:\n{result.stdout.strip()}")
    baseline = [line for line in read_bytes(args.header_baseline).decode().splitlines() if line]
    if not baseline:
        report.fail(f"{args.header_baseline} is empty")
    for line in baseline:
        if line not in api:
            report.fail(f"{args.header} no longer holds: {line}")
    added = [line for line in api if line not in baseline]
    return (f"ABI as {os.path.basename(args.baseline)}, {len(baseline)} header lines as the baseline"
            + (f", {len(added)} added" if added else ""))


# --- versions --------------------------------------------------------------

def versions_command(args, report):
    """The version of VERSION (and its date in the changelog's heading) in
    the installed header's macros, the CMake package's version file, the
    pkg-config file, and the library: a DLL's
    version resource (FILEVERSION, PRODUCTVERSION and their strings) and
    image version, or a shared library's file name and SONAME."""
    version, date = [line.strip() for line in read_bytes(args.version_file).decode().splitlines()
                     if line.strip() and not line.startswith("#")][:2]
    major, minor, patch = version.split(".")
    if args.changelog and f"\n## [{version}] - {date}\n" not in read_bytes(args.changelog).decode():
        report.fail(f"no section '## [{version}] - {date}'", args.changelog)
    header = read_bytes(args.header).decode()
    macros = dict(re.findall(rf"^#define {args.macro}_VERSION_(MAJOR|MINOR|PATCH|STRING) (.+)$", header, re.M))
    expected = {"MAJOR": major, "MINOR": minor, "PATCH": patch, "STRING": f'"{version}"'}
    for part, value in expected.items():
        if macros.get(part) != value:
            report.fail(f"{args.macro}_VERSION_{part} is {macros.get(part)!r}, expected {value!r}", args.header)
    package = re.search(r'set\(PACKAGE_VERSION "([^"]*)"\)', read_bytes(args.package_version).decode())
    if not package or package.group(1) != version:
        report.fail(f"PACKAGE_VERSION is {package and package.group(1)!r}, expected {version!r}", args.package_version)
    if args.pkg_config:
        found = re.search(r"^Version: (.*)$", read_bytes(args.pkg_config).decode(), re.M)
        if not found or found.group(1).strip() != version:
            report.fail(f"Version is {found and found.group(1)!r}, expected {version!r}", args.pkg_config)
    if args.format == "pe":
        pe = parse_pe(args.binary)
        fixed, tables, _ = version_info(pe)
        for name, ms, ls in (("FILEVERSION", fixed.FileVersionMS, fixed.FileVersionLS),
                             ("PRODUCTVERSION", fixed.ProductVersionMS, fixed.ProductVersionLS)):
            found = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
            if found != f"{version}.0":
                report.fail(f"{name} is {found}, expected {version}.0")
        for _, strings in tables:
            for name in ("FileVersion", "ProductVersion"):
                if strings.get(name) != version:
                    report.fail(f"{name} is {strings.get(name)!r}, expected {version!r}")
        header = pe.OPTIONAL_HEADER
        image = f"{header.MajorImageVersion}.{header.MinorImageVersion}"
        if image != f"{major}.{minor}":
            report.fail(f"image version is {image}, expected {major}.{minor}")
    else:
        name = os.path.basename(args.binary)
        stem = re.sub(r"\.so\..*$", "", name)
        if name != f"{stem}.so.{version}":
            report.fail(f"file name {name}, expected {stem}.so.{version}")
        soname = re.findall(r"\(SONAME\)\s+Library soname: \[(.+?)\]", run(args.readelf, "-d", args.binary))
        if soname != [f"{stem}.so.{major}"]:
            report.fail(f"SONAME {soname}, expected {stem}.so.{major}")
    return f"version {version} throughout"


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
    sub.add_argument("--readelf", default="readelf")
    sub.add_argument("--sanitized", action="store_true", help="ELF: sanitizer runtime symbols are allowed")
    sub.add_argument("--imports", default="", help="PE: the C runtime functions, the exact list")
    sub.add_argument("--crt", default="msvcrt.dll", help="PE: the C runtime DLL that --imports come from")
    sub.add_argument("--machine", type=number_arg, help="PE: the DLL's COFF machine (0x14C, 0x8664, 0xAA64)")
    sub.add_argument("--magic", type=number_arg, help="PE: the optional header's magic (0x10B PE32, 0x20B PE32+)")
    sub.add_argument("--image-version", default="", help="PE: major.minor image version")

    sub = command("objects", objects_command)
    sub.add_argument("--objects", required=True, help="the library's object files")
    sub.add_argument("--objdump", default="objdump")

    sub = command("key-scan", key_scan_command, "binary")
    sub.add_argument("--binary", required=True)
    sub.add_argument("--settings", required=True, help="the build_settings.h that holds the key image and mask")
    sub.add_argument("--objects", default="", help="the library's object files")

    sub = command("archive", archive_command, "archive")
    sub.add_argument("--archive", required=True, help="path of the zip or .tar.gz")
    sub.add_argument("--expect", nargs="+", required=True, help="every file the archive must hold, below its folder")
    sub.add_argument("--same", nargs="*", default=[], help="MEMBER=PATH: member equals the built file")
    sub.add_argument("--links", nargs="*", default=[], help="MEMBER=TARGET: member is a symbolic link to TARGET")
    sub.add_argument("--readme", action="store_true", help="check README-host.txt's first line")
    sub.add_argument("--demo", action="store_true", help="built with the published demonstration key")
    sub.add_argument("--absent", nargs="*", default=[], help="files that must not exist")

    sub = command("nupkg", nupkg_command, "package")
    sub.add_argument("--package", required=True, help="the .nupkg")
    sub.add_argument("--id", required=True)
    sub.add_argument("--version", required=True, help="the package version")
    sub.add_argument("--framework", required=True, help="the lib/ folder's framework, net20")
    sub.add_argument("--runtime", nargs="+", required=True, help="every runtime identifier it holds libraries for")
    sub.add_argument("--same", nargs="*", default=[], help="MEMBER=PATH: member equals that file")

    sub = command("import-library", import_library_command, "lib")
    sub.add_argument("--readobj", required=True, help="llvm-readobj")
    sub.add_argument("--lib", required=True, help="the import library")
    sub.add_argument("--dll", required=True, help="the DLL it imports from (the .def file's LIBRARY)")
    sub.add_argument("--exports", type=exports_arg, required=True, help="the DLL's exports")
    sub.add_argument("--machine", type=number_arg, required=True, help="the object members' COFF machine")
    sub.add_argument("--decorated", action="store_true", help="x86's decoration: _Name, name type noprefix")

    sub = command("version-resource", version_resource_command, "binary")
    sub.add_argument("--binary", required=True)
    sub.add_argument("--version", required=True, help="1 to 4 numbers from 0 to 65535")
    for name in ("description", "original-filename", "internal-name", "product-name", "legal-copyright"):
        sub.add_argument(f"--{name}", required=True)
    sub.add_argument("--special-build", default="", help="the SpecialBuild text; none if empty")

    sub = command("build-marks", build_marks_command, "commit")
    sub.add_argument("--archive", nargs="+", required=True, help="the zips of one build")
    sub.add_argument("--commit", required=True, help="the source commit, as BUILDINFO.txt names it")
    sub.add_argument("--demo", action="store_true", help="built with the published demonstration key")
    sub.add_argument("--signed", action="store_true", help="the DLLs are signed")
    sub.add_argument("--special-build", required=True, help="the SpecialBuild text of a demonstration build")

    sub = command("stack", stack_command)
    sub.add_argument("--objects", required=True, help="object files built with GCC's stack reports")
    sub.add_argument("--exports", type=exports_arg, required=True, help="the functions to walk from")
    sub.add_argument("--limit", type=int, default=2048, help="bytes an export may need at most")

    sub = command("pdb", pdb_command, "binary")
    sub.add_argument("--binary", required=True, help="the DLL")
    sub.add_argument("--pdb", required=True, help="its .pdb")
    sub.add_argument("--pdbutil", required=True, help="llvm-pdbutil")
    sub.add_argument("--no-path", default="", help="folders that neither file may name, comma-separated")
    sub.add_argument("--source-root", required=True, help="the folder the PDB names as its sources' root")
    sub.add_argument("--source-dir", default="", help="the checkout, whose files the checksums must match")
    sub.add_argument("--compiled", default="", help="sources whose objects must have compile records, comma-separated")
    sub.add_argument("--source-link", default="", help="the URL prefix SourceLink maps the root to; none if empty")

    sub = command("windows-version", windows_version_command, "binary")
    sub.add_argument("--binary", required=True)
    sub.add_argument("--version", required=True, help="major.minor")

    sub = command("debug-sources", debug_sources_command, "debug")
    sub.add_argument("--debug", required=True, help="the DLL's .debug file")
    sub.add_argument("--nm", required=True, help="nm of the cross binutils")
    sub.add_argument("--addr2line", required=True, help="addr2line of the cross binutils")
    sub.add_argument("--exports", type=exports_arg, required=True, help="the DLL's exports")
    sub.add_argument("--source-dir", required=True, help="the checkout")
    sub.add_argument("--no-path", default="", help="folders that the file may not name, comma-separated")

    sub = command("hardening", hardening_command, "binary")
    sub.add_argument("--binary", required=True)
    sub.add_argument("--dll-characteristics", required=True, help="the exact flags: DYNAMIC_BASE,NX_COMPAT,...")
    sub.add_argument("--load-config-size", type=number_arg, required=True, help="the load config's Size")
    sub.add_argument("--default-cookie", type=number_arg, required=True, help="the loader's default cookie")
    sub.add_argument("--guard-flags", type=number_arg, help="Control Flow Guard's GuardFlags (none: no CFG)")
    sub.add_argument("--guard-dispatch", action="store_true", help="CFG's dispatch pointer too (x64)")
    sub.add_argument("--unwind", action="store_true", help="unwind data at every export that sets up a frame")
    sub.add_argument("--cet", action="store_true", help="CET_COMPAT in the debug directory")
    sub.add_argument("--objdump", default="llvm-objdump", help="llvm-objdump, for exports without unwind entries")
    sub.add_argument("--exports", type=exports_arg, required=True, help="the DLL's exports")

    sub = command("abi", abi_command, "binary")
    sub.add_argument("--binary", required=True, help="the built shared library")
    sub.add_argument("--baseline", required=True, help="the abidw baseline of the library")
    sub.add_argument("--header", required=True, help="the library's public C header, as installed")
    sub.add_argument("--header-baseline", required=True, help="the header's lines of the baseline")
    sub.add_argument("--abidiff", default="abidiff")
    sub.add_argument("--abidw", default="abidw")
    sub.add_argument("--update", action="store_true", help="write both baselines from the build instead")

    sub = command("versions", versions_command, "binary")
    sub.add_argument("--version-file", required=True, help="VERSION")
    sub.add_argument("--header", required=True, help="the installed C header")
    sub.add_argument("--macro", required=True, help="the header's macro prefix: CORVANE or LUMEDRA")
    sub.add_argument("--package-version", required=True, help="the installed <name>ConfigVersion.cmake")
    sub.add_argument("--pkg-config", default="", help="the installed <name>.pc (Linux)")
    sub.add_argument("--changelog", default="", help="CHANGELOG.md, which must have the version's section")
    sub.add_argument("--format", choices=["pe", "elf"], required=True)
    sub.add_argument("--binary", required=True, help="the installed DLL, or the shared library's real file")
    sub.add_argument("--readelf", default="readelf")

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
