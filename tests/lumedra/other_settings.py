#!/usr/bin/env python3
"""Builds Lumedra a second time, with settings of its own, and checks it.

The settings make one key byte zero (the mask is the code of an image
digit). The sub-build configures the whole project with the same generator,
build type, sanitizers and toolchain file as the calling build, but builds
only the Lumedra library and lumedra_settings_check. Then it runs that check
(under the emulator for a cross build) and scans the library for the key.
"""
import argparse
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import key_scan  # noqa: E402

# The mask is the code of '7', which sits at position 9 of the image: key
# byte 9 is zero and the bytes after it are not.
IMAGE = "5083146927380165"
MASK = "0x37"
FIRST_ZERO = 9


def run(command, **kwargs):
    print("+", " ".join(command), flush=True)
    return subprocess.run(command, **kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--source", required=True, help="the repository root")
    parser.add_argument("--build", required=True, help="the sub-build directory")
    parser.add_argument("--generator", required=True)
    parser.add_argument("--build-type", default="Release")
    parser.add_argument("--sanitize", default="")
    parser.add_argument("--toolchain", default="")
    parser.add_argument("--c-compiler", default="")
    parser.add_argument("--cxx-compiler", default="")
    parser.add_argument("--googletest", default="")
    parser.add_argument("--system", required=True, help="CMAKE_SYSTEM_NAME of the calling build")
    parser.add_argument("--emulator", default="", help="runs the check program of a cross build")
    args = parser.parse_args()

    configure = [args.cmake, "-S", args.source, "-B", args.build, "-G", args.generator,
                 f"-DCMAKE_BUILD_TYPE={args.build_type}", f"-DKEYLIBS_SANITIZE={args.sanitize}",
                 "-DKEYLIBS_BUILD_TESTS=ON", "-DKEYLIBS_BUILD_EXAMPLES=OFF",
                 f"-DLUMEDRA_KEY_IMAGE={IMAGE}", f"-DLUMEDRA_MASK={MASK}"]
    if args.toolchain:
        configure.append(f"-DCMAKE_TOOLCHAIN_FILE={args.toolchain}")
    else:
        configure += [f"-DCMAKE_C_COMPILER={args.c_compiler}", f"-DCMAKE_CXX_COMPILER={args.cxx_compiler}"]
    if args.googletest:
        configure.append(f"-DKEYLIBS_GOOGLETEST_SOURCE_DIR={args.googletest}")
    if run(configure, stdout=subprocess.DEVNULL).returncode != 0:
        print("FAIL: the sub-build does not configure")
        return 1
    if run([args.cmake, "--build", args.build, "--target", "Lumedra", "lumedra_settings_check"]).returncode != 0:
        print("FAIL: the sub-build does not build")
        return 1

    windows = args.system == "Windows"
    bin_dir = os.path.join(args.build, "bin")
    check = [os.path.join(bin_dir, "lumedra_settings_check" + (".exe" if windows else "")), str(FIRST_ZERO)]
    if args.emulator:
        check.insert(0, args.emulator)
    result = run(check, cwd=bin_dir, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    print(result.stdout.replace("\r", ""), end="")
    print(result.stderr.replace("\r", ""), end="", file=sys.stderr)
    failures = [] if result.returncode == 0 else [f"lumedra_settings_check exited with {result.returncode}"]

    library = os.path.join(bin_dir, "Lumedra.dll") if windows else os.path.join(args.build, "lib", "libLumedra.so")
    objects = glob.glob(os.path.join(args.build, "lumedra", "CMakeFiles", "lumedra_module.dir", "**", "*.o*"),
                        recursive=True)
    objects = [o for o in objects if o.endswith((".o", ".obj"))]
    if not objects:
        failures.append("no object files of lumedra_module found")
    failures += key_scan.scan(library, IMAGE, key_scan.parse_mask(MASK), objects)
    for message in failures:
        print(f"FAIL {library}: {message}")
    if failures:
        return 1
    print(f"OK {library}: image {IMAGE}, mask {MASK}: checked, image found, key not found "
          f"(nor 4 bytes of it in {', '.join(os.path.basename(o) for o in objects)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
