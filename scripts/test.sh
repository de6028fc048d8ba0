#!/usr/bin/env bash
# Every test: native with g++ and with clang, under AddressSanitizer +
# UndefinedBehaviorSanitizer, under ThreadSanitizer, the four Windows builds
# under Wine (32-bit MinGW, 32-bit MSVC-style, 64-bit MinGW, 64-bit
# MSVC-style), two builds of the tree compared byte for byte, then every
# fuzz target for a bounded time. The native g++ run also holds the allocation and stack checks and a
# smoke run of the benchmarks (built, run briefly, not timed).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

presets=(linux linux-clang asan tsan win32 win32-msvc win64 win64-msvc)
for preset in "${presets[@]}"; do cmake --workflow --preset "$preset"; done

./scripts/reproducible.sh

# libFuzzer targets (clang, ASan + UBSan), all at once, CorvaneLumedra_FUZZ_SECONDS
# (25 s) each.
cmake --workflow --preset fuzz
presets+=(fuzz)
echo "== all test runs passed: ${presets[*]}, and the reproducible build"
