#!/usr/bin/env python3
"""pe_load_config.py DLL: points the load config data directory of a PE
image at its _load_config_used, with the Size that the structure's first
field gives, as the MSVC linker and ld.lld do. GNU ld leaves that directory
empty, and the Windows loader finds the stack cookie (SecurityCookie) only
through it. Runs on the linked image before it is stripped, as it reads the
symbol from the image's COFF symbol table; fails if the symbol is missing or
the directory is already set to something else."""
import struct
import sys

LOAD_CONFIG = 10  # data directory index


def main(path):
    with open(path, "rb") as f:
        image = bytearray(f.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE image")
    symbols_at, symbols_count = struct.unpack_from("<II", image, pe + 12)
    optional_size, = struct.unpack_from("<H", image, pe + 20)
    optional = pe + 24
    plus = struct.unpack_from("<H", image, optional)[0] == 0x20B
    directories = optional + (112 if plus else 96)
    sections = optional + optional_size
    if not symbols_at:
        sys.exit(f"{path}: no symbol table (stripped?)")

    strings = symbols_at + 18 * symbols_count
    # The C name _load_config_used, with x86's leading underscore.
    wanted = b"_load_config_used" if plus else b"__load_config_used"
    rva = None
    i = 0
    while i < symbols_count:
        entry = symbols_at + 18 * i
        raw = image[entry:entry + 8]
        if raw[:4] == b"\0\0\0\0":
            offset, = struct.unpack_from("<I", raw, 4)
            name = bytes(image[strings + offset:image.index(b"\0", strings + offset)])
        else:
            name = bytes(raw).rstrip(b"\0")
        value, section, _, _, aux = struct.unpack_from("<IhHBB", image, entry + 8)
        if name == wanted and section > 0:
            header = sections + 40 * (section - 1)
            rva = value + struct.unpack_from("<I", image, header + 12)[0]
            # The value of a PE symbol is its offset in the section, whose
            # file data starts at PointerToRawData.
            raw_at = struct.unpack_from("<I", image, header + 20)[0] + value
            break
        i += 1 + aux
    if rva is None:
        sys.exit(f"{path}: no symbol {wanted.decode()}")
    size, = struct.unpack_from("<I", image, raw_at)
    current = struct.unpack_from("<II", image, directories + 8 * LOAD_CONFIG)
    if current not in ((0, 0), (rva, size)):
        sys.exit(f"{path}: the load config directory is already {current}, not {(rva, size)}")
    struct.pack_into("<II", image, directories + 8 * LOAD_CONFIG, rva, size)
    with open(path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
