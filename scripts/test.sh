#!/usr/bin/env bash
# Every test: native, under AddressSanitizer + UndefinedBehaviorSanitizer,
# under ThreadSanitizer, and the Windows build under Wine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

presets=(linux asan tsan win32)
for preset in "${presets[@]}"; do
  build_preset "$preset"
  echo "== test: $preset"
  ctest --preset "$preset" -j 4
done
echo "== all test runs passed: ${presets[*]}"
