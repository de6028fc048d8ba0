#!/usr/bin/env bash
# Every test: native with g++ and with clang, under AddressSanitizer +
# UndefinedBehaviorSanitizer, under ThreadSanitizer, the four Windows builds
# under Wine (32-bit MinGW, 32-bit MSVC-style, 64-bit MinGW, 64-bit
# MSVC-style), ARM64 at its three levels (the aarch64 Linux build under
# qemu-user for the behaviour; the ARM64 DLLs' structure, and loading under
# arm64 Wine in a cached arm64 Debian root, in win-arm64), two builds of the
# tree compared byte for byte, then every fuzz target for a bounded time.
# The native g++ run also holds the allocation and stack checks and a smoke
# run of the benchmarks (built, run briefly, not timed).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

presets=(linux linux-clang asan tsan win32 win32-msvc win64 win64-msvc linux-aarch64 win-arm64)
# The arm64 Debian root of win-arm64's loader test, made now if it is not
# cached yet (minutes, once), rather than inside a test's time limit.
./scripts/arm64-wine-root.sh >/dev/null
# The Node.js binding's runtimes (koffi, Node.js for Windows and the Wine
# prefixes it runs in), likewise made once if they are not cached yet.
./scripts/node-runtimes.sh all
for preset in "${presets[@]}"; do cmake --workflow --preset "$preset"; done

./scripts/reproducible.sh

# libFuzzer targets (clang, ASan + UBSan), all at once, CorvaneLumedra_FUZZ_SECONDS
# (25 s) each.
cmake --workflow --preset fuzz
presets+=(fuzz)
echo "== all test runs passed: ${presets[*]}, and the reproducible build"
