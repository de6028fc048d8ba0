#!/usr/bin/env bash
# Builds this tree twice, in two copies at different paths (without .git,
# as a source archive is built), a few seconds apart and under different
# umasks, and compares what a builder ships: every zip and every shipped
# file that each build's release-manifest.txt lists (the DLLs, their debug
# files (MinGW's .dll.debug, the MSVC-style builds' .pdb), the import
# libraries, the Linux shared libraries, the release zips and SHA256SUMS)
# must be the same bytes. The presets as they are, with tests, examples and
# benchmarks switched off for these builds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

work=build/reproducible
rm -rf "$work"
mkdir -p "$work"
trees=("$work/one" "$work/second-tree-elsewhere")
presets=(linux win32 win32-msvc win64 win64-msvc win-arm64)

build_tree() {
  local tree=$1 mask=$2
  mkdir -p "$tree"
  tar --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
  (
    umask "$mask"
    cd "$tree"
    for preset in "${presets[@]}"; do
      { cmake --preset "$preset" \
          -DCorvaneLumedra_BUILD_TESTS=OFF -DCorvaneLumedra_BUILD_EXAMPLES=OFF -DCorvaneLumedra_BUILD_BENCHMARKS=OFF &&
        cmake --build --preset "$preset" --target Corvane Lumedra release_zip; } >build.log 2>&1 ||
        { cat build.log; exit 1; }
    done
  )
}

echo "== reproducible: building the tree twice"
build_tree "${trees[0]}" 022
sleep 2
build_tree "${trees[1]}" 002

failed=0
compared=0
for preset in "${presets[@]}"; do
  one=${trees[0]}/build/$preset
  other=${trees[1]}/build/$preset
  if ! cmp -s "$one/release-manifest.txt" "$other/release-manifest.txt"; then
    echo "FAIL: build/$preset/release-manifest.txt differs between the two builds"
    failed=$((failed + 1))
  fi
  while read -r file; do
    compared=$((compared + 1))
    if [ ! -f "$one/$file" ] || [ ! -f "$other/$file" ]; then
      echo "FAIL: build/$preset/$file, listed in the manifest, was not made"
      failed=$((failed + 1))
    elif ! cmp -s "$one/$file" "$other/$file"; then
      echo "FAIL: build/$preset/$file differs between the two builds"
      failed=$((failed + 1))
    fi
  done < <(manifest_entries "$one" zip && manifest_entries "$one" file)
done
echo "reproducible: $compared files compared, $failed failed"
[ "$failed" -eq 0 ] && rm -rf "$work"
exit "$((failed > 0))"
