#!/usr/bin/env python3
"""Scans a built Lumedra library for its key.

The key (image digit XOR mask, 16 bytes) must not be in the library file:
neither its 16 bytes in a row nor either 8-byte half (as x86-64 immediates
would hold it). The 16 image digits must be there, which shows that the scan
reads the right file and can find a 16-byte run.

With --objects, the library's own object files must not hold any 4 bytes of
the key in a row either: a compiler that folded image XOR mask into
constants for i386 would store the key as four 32-bit immediates.
"""
import argparse
import sys


def parse_mask(text):
    """The mask as the build setting gives it: decimal or 0x-prefixed hex."""
    return int(text, 16) if text.lower().startswith("0x") else int(text, 10)


def key_of(image, mask):
    return bytes(d ^ mask for d in image.encode("ascii"))


def scan_objects(objects, image, mask):
    """Returns the list of failures for the object files."""
    key = key_of(image, mask)
    failures = []
    for obj in objects:
        data = open(obj, "rb").read()
        for i in range(len(key) - 3):
            at = data.find(key[i:i + 4])
            if at >= 0:
                failures.append(f"{obj}: key bytes {i} to {i + 3} ({key[i:i + 4].hex(' ')}) are in it at offset "
                                f"{at:#x}: image XOR mask may have been folded into constants")
    return failures


def scan(binary, image, mask, objects=()):
    """Returns the list of failures for the file at binary (and its objects)."""
    data = open(binary, "rb").read()
    digits = image.encode("ascii")
    key = key_of(image, mask)
    failures = []
    if len(digits) != 16 or not digits.isdigit():
        failures.append(f"key image {image!r} is not 16 decimal digits")
    if not 1 <= mask <= 255:
        failures.append(f"mask {mask} is not 1 to 255")
    if digits not in data:
        failures.append(f"the key image {image} is not in the file, so the scan proves nothing")
    for what, needle in (("the key", key), ("the key's first half", key[:8]), ("the key's second half", key[8:])):
        at = data.find(needle)
        if at >= 0:
            failures.append(f"{what} ({needle.hex(' ')}) is in the file at offset {at:#x}")
    return failures + scan_objects(objects, image, mask)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--image", required=True, help="the 16 key image digits")
    parser.add_argument("--mask", required=True, help="the mask, decimal or 0x hex")
    parser.add_argument("--objects", default="", help="comma-separated object files of the library")
    args = parser.parse_args()
    objects = [o for o in args.objects.split(",") if o]
    failures = scan(args.binary, args.image, parse_mask(args.mask), objects)
    for message in failures:
        print(f"FAIL {args.binary}: {message}")
    if failures:
        return 1
    print(f"OK {args.binary}: image {args.image} found, key (mask {parse_mask(args.mask):#04x}) not found"
          f"{f', nor 4 bytes of it in {len(objects)} object file(s)' if objects else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
