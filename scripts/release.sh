#!/usr/bin/env bash
# Makes the whole release: the release and debug zips of every Windows
# preset, built in trees of their own (build/release/<preset>, libraries
# only) with the settings of the environment (cmake/BuildSettings.cmake:
# the key settings, and the signing ones to sign), and the Python wheels
# and the npm package of the libraries, into dist/, with one SHA256SUMS over
# them all that sha256sum -c accepts.
#
#   ./scripts/release.sh            # dist/ next to this script's tree
#   CORVANELUMEDRA_DIST=/path ./scripts/release.sh
#
# A dist/ holds one kind of release: it refuses to put zips of the
# published demonstration key beside zips of a real one (or the other way
# round); zips of the same kind from an earlier run are replaced.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

presets=(win32 win32-msvc win64 win64-msvc win-arm64)
dist=${CORVANELUMEDRA_DIST:-dist}
mkdir -p "$dist" build/release

made=()
demo=""
for preset in "${presets[@]}"; do
  tree=build/release/$preset
  log=build/release/$preset.log
  echo "== $preset (log: $log)"
  { cmake --preset "$preset" -B "$tree" \
      -DCorvaneLumedra_BUILD_TESTS=OFF -DCorvaneLumedra_BUILD_EXAMPLES=OFF -DCorvaneLumedra_BUILD_BENCHMARKS=OFF &&
    cmake --build "$tree" --target release_zip; } >"$log" 2>&1 || { cat "$log"; exit 1; }
  kind=$(manifest_entries "$tree" demo)
  if [ -z "$demo" ]; then
    demo=$kind
    # Zips already in dist/ of the other kind: -demo in the name or not.
    for old in "$dist"/CorvaneLumedra-*.zip; do
      [ -e "$old" ] || continue
      case "$old" in *-demo.zip | *-demo-*.zip) old_demo=ON ;; *) old_demo=OFF ;; esac
      if [ "$old_demo" != "$demo" ]; then
        echo "release: $dist holds $(basename "$old"), built with $([ "$old_demo" = ON ] && echo "the published demonstration key" || echo "a key of its own");" \
          "this build has $([ "$demo" = ON ] && echo "the published demonstration key" || echo "a key of its own")." \
          "Refusing to mix the two: empty $dist or give another CORVANELUMEDRA_DIST." >&2
        exit 1
      fi
    done
  elif [ "$kind" != "$demo" ]; then
    echo "release: $preset was built with demo $kind, the presets before it with demo $demo" >&2
    exit 1
  fi
  while read -r zip; do
    cp "$tree/$zip" "$dist/$zip.part"
    mv "$dist/$zip.part" "$dist/$zip"
    made+=("$zip")
  done < <(manifest_entries "$tree" zip)
done

# The Python wheels and the npm package (tools/make_packages.py), from the
# DLLs that the release zips of the MSVC-style builds hold (signed when the
# release is; UCRT, the C runtime of python.exe and node.exe) and from the
# libraries of the Linux trees: one wheel per platform, one npm tarball
# with all five platforms' libraries, each checked as it is made.
package_windows=(win32-msvc win64-msvc win-arm64)
package_linux=(linux linux-aarch64)
unpacked=$(mktemp -d)
trap 'rm -rf --one-file-system "$unpacked"' EXIT
libraries=()
for preset in "${package_linux[@]}"; do
  tree=build/release/$preset
  log=build/release/$preset.log
  echo "== $preset, the libraries of the packages (log: $log)"
  { cmake --preset "$preset" -B "$tree" \
      -DCorvaneLumedra_BUILD_TESTS=OFF -DCorvaneLumedra_BUILD_EXAMPLES=OFF -DCorvaneLumedra_BUILD_BENCHMARKS=OFF &&
    cmake --build "$tree" --target Corvane Lumedra; } >"$log" 2>&1 || { cat "$log"; exit 1; }
  if [ "$(manifest_entries "$tree" demo)" != "$demo" ]; then
    echo "release: $preset was built with demo $(manifest_entries "$tree" demo), the zips with demo $demo" >&2
    exit 1
  fi
  while read -r file; do
    case "$file" in *.so.*) libraries+=("$tree/$file") ;; esac
  done < <(manifest_entries "$tree" file)
done
for preset in "${package_windows[@]}"; do
  tree=build/release/$preset
  while read -r zip; do
    case "$zip" in *-debug.zip) continue ;; esac
    unzip -q "$tree/$zip" '*/bin/*.dll' -d "$unpacked/$preset"
    libraries+=("$unpacked/$preset"/*/bin/*.dll)
  done < <(manifest_entries "$tree" zip)
done
packages=(/usr/bin/python3 tools/make_packages.py)
bindings=build/release/${package_windows[0]}/bindings
# The wheels dated as the zips are (their BUILDINFO.txt says when).
SOURCE_DATE_EPOCH=$(sed -n 's/^Time stamps: \([0-9][0-9]*\)$/\1/p' "build/release/${package_windows[0]}/BUILDINFO.txt")
[ -n "$SOURCE_DATE_EPOCH" ] || { echo "release: no time stamp in build/release/${package_windows[0]}/BUILDINFO.txt" >&2; exit 1; }
export SOURCE_DATE_EPOCH
same=()
for library in "${libraries[@]}"; do same+=(--same "$library"); done
"${packages[@]}" wheel --binding "$bindings/python" --license LICENSE --out "$dist" "${libraries[@]}" >/dev/null
rm -f "$dist"/corvanelumedra-*.tgz
"${packages[@]}" npm --all --binding "$bindings/node" --license LICENSE --out "$dist" "${libraries[@]}" >/dev/null
"${packages[@]}" check-wheel "${same[@]}" "$dist"
"${packages[@]}" check-npm --all "${same[@]}" "$dist"/corvanelumedra-*.tgz
"${packages[@]}" check-pip --find-links "$dist"
while read -r package; do
  made+=("$package")
done < <(cd "$dist" && LC_ALL=C ls corvanelumedra-*.whl corvanelumedra-*.tgz)

# One SHA256SUMS over every zip and package in dist/, in name order.
(cd "$dist" && LC_ALL=C ls CorvaneLumedra-*.zip corvanelumedra-*.whl corvanelumedra-*.tgz |
  xargs sha256sum >SHA256SUMS.part && mv SHA256SUMS.part SHA256SUMS)
(cd "$dist" && sha256sum -c --strict --quiet SHA256SUMS) || { echo "release: sha256sum -c failed in $dist" >&2; exit 1; }

echo
echo "== release in $dist"
(cd "$dist" && ls -l "${made[@]}" SHA256SUMS | awk '{ printf "  %10s  %s\n", $5, $9 }')
if [ "$demo" = ON ]; then
  echo "WARNING: built with the published demonstration key image and mask: for demonstration only."
fi
