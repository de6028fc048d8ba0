#!/usr/bin/env bash
# Builds the committed sources twice, in two clones at different paths, a
# few seconds apart and under different umasks, and compares what a builder
# ships: the DLLs, their debug files, the import libraries, the Linux shared
# libraries and the release zips must be the same bytes. The presets as they
# are, with tests, examples and benchmarks switched off for these builds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

work=build/reproducible
rm -rf "$work"
mkdir -p "$work"
trees=("$work/one" "$work/second-tree-elsewhere")

build_tree() {
  local tree=$1 mask=$2
  git clone --quiet --no-local --no-hardlinks . "$tree"
  (
    umask "$mask"
    cd "$tree"
    for preset in linux win32 win32-msvc win64 win-arm64; do
      { configure_preset "$preset" \
          -DCorvaneLumedra_BUILD_TESTS=OFF -DCorvaneLumedra_BUILD_EXAMPLES=OFF -DCorvaneLumedra_BUILD_BENCHMARKS=OFF &&
        cmake --build --preset "$preset" --target Corvane Lumedra release_zip; } >build.log 2>&1 ||
        { cat build.log; exit 1; }
    done
  )
}

echo "== reproducible: building $(git rev-parse --short HEAD) twice"
build_tree "${trees[0]}" 022
sleep 2
build_tree "${trees[1]}" 002

failed=0
compared=0
while IFS= read -r file; do
  compared=$((compared + 1))
  if ! cmp -s "${trees[0]}/$file" "${trees[1]}/$file"; then
    echo "FAIL: $file differs between the two builds"
    failed=$((failed + 1))
  fi
done < <(cd "${trees[0]}" && find build/linux/lib build/linux build/win*/bin build/win*/lib build/win* -maxdepth 1 \
  \( -name '*.dll' -o -name '*.dll.debug' -o -name '*.dll.a' -o -name '*.lib' -o -name 'lib*.so.*.*.*' \
     -o -name '*.zip' \) -type f | sort -u)
# Per tree: 2 Linux libraries and their zip; for each of the four Windows
# builds 2 DLLs, 4 import libraries and the zip, and for the two MinGW ones
# 2 debug files and the debug zip too.
if [ "$compared" -ne 37 ]; then
  echo "FAIL: $compared files found to compare, expected 37"
  failed=$((failed + 1))
fi
echo "reproducible: $((compared - failed)) passed, $failed failed"
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$((failed > 0))"
