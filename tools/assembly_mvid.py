#!/usr/bin/env python3
"""Gives a .NET assembly an MVID that depends on its content alone.

    assembly_mvid.py ASSEMBLY

Mono's mcs writes a random module version id (MVID) into every assembly it
builds and has no deterministic mode, so two builds of the same sources
differ in those 16 bytes only. This replaces the MVID (the first GUID of
the #GUID heap, which the one Module row names) with the first 16 bytes of
the SHA-256 of the file with the MVID zeroed, as deterministic compilers
derive it, so a rebuild gives the same bytes.
"""
import hashlib
import struct
import sys


def guid_heap(data):
    """The file offset of the #GUID heap."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    table = [struct.unpack_from("<IIII", data, pe + 24 + optional + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for size, address, _raw_size, raw in table:
            if address <= rva < address + size:
                return raw + rva - address
        sys.exit(f"assembly_mvid: RVA {rva:#x} lies in no section")

    cli = offset(struct.unpack_from("<I", data, directories + 14 * 8)[0])
    root = offset(struct.unpack_from("<I", data, cli + 8)[0])
    if data[root:root + 4] != b"BSJB":
        sys.exit("assembly_mvid: no metadata root")
    version_length = struct.unpack_from("<I", data, root + 12)[0]
    at = root + 16 + version_length + 2
    streams = struct.unpack_from("<H", data, at)[0]
    at += 2
    for _ in range(streams):
        start, size = struct.unpack_from("<II", data, at)
        end = data.index(b"\0", at + 8)
        name = data[at + 8:end].decode("ascii")
        at = (end + 4) & ~3
        if name == "#GUID":
            if size < 16:
                break
            return root + start
    sys.exit("assembly_mvid: no #GUID heap")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = bytearray(f.read())
    heap = guid_heap(data)
    data[heap:heap + 16] = bytes(16)
    data[heap:heap + 16] = hashlib.sha256(data).digest()[:16]
    with open(path, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
