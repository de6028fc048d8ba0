#!/usr/bin/env bash
# Makes the whole release: the release and debug zips of every Windows
# preset and the .tar.gz of the two Linux ones, built in trees of their own
# (build/release/<preset>, libraries and the C# assembly only) with the
# settings of the environment (cmake/BuildSettings.cmake: the key settings,
# and the signing ones to sign), and the packages of them all (the Python
# wheels, the npm package, the NuGet package), into dist/, with one
# SHA256SUMS over them all that sha256sum -c accepts.
#
#   ./scripts/release.sh            # dist/ next to this script's tree
#   CORVANELUMEDRA_DIST=/path ./scripts/release.sh
#
# It changes nothing on the machine: it installs no package (it says which
# of those it needs are missing: scripts/setup.sh --check), and writes only
# below build/release/ and dist/.
#
# A dist/ holds one kind of release: it refuses to put archives of the
# published demonstration key beside archives of a real one (or the other
# way round); those of the same kind from an earlier run are replaced.
setup_check=(release)
[ -z "${CORVANELUMEDRA_SIGN_CERT:-}" ] || setup_check+=(signing)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

presets=(win32 win32-msvc win64 win64-msvc win-arm64 linux linux-aarch64)
# The packages' libraries (the Python wheels, the npm package, the NuGet
# package), one build per platform: the MSVC-style ones for Windows (Control
# Flow Guard and the CET marker; the Universal C Runtime, that of python.exe
# and node.exe, and which .NET on Windows needs too), read from the release
# archives so that signed DLLs go in signed, and the Linux trees' own.
package_presets=(win32-msvc win64-msvc win-arm64 linux linux-aarch64)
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
    # What dist/ holds already of the other kind: -demo in the name or not.
    for old in "$dist"/CorvaneLumedra-*.zip "$dist"/CorvaneLumedra-*.tar.gz "$dist"/CorvaneLumedra.*.nupkg \
      "$dist"/corvanelumedra-*.whl "$dist"/corvanelumedra-*.tgz; do
      [ -e "$old" ] || continue
      case "$old" in *-demo.* | *-demo-* | *+demo-*) old_demo=ON ;; *) old_demo=OFF ;; esac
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
# libraries of the package presets: one wheel per platform, one npm tarball
# with all five platforms' libraries, each checked as it is made.
unpacked=$(mktemp -d)
trap 'rm -rf --one-file-system "$unpacked"' EXIT
libraries=()
for preset in "${package_presets[@]}"; do
  tree=build/release/$preset
  case "$preset" in
    linux*)
      while read -r file; do
        case "$file" in *.so.*) libraries+=("$tree/$file") ;; esac
      done < <(manifest_entries "$tree" file)
      ;;
    *)
      while read -r zip; do
        case "$zip" in *-debug.zip) continue ;; esac
        unzip -q "$tree/$zip" '*/bin/*.dll' -d "$unpacked/$preset"
        libraries+=("$unpacked/$preset"/*/bin/*.dll)
      done < <(manifest_entries "$tree" zip)
      ;;
  esac
done
packages=(/usr/bin/python3 tools/make_packages.py)
bindings=build/release/${package_presets[0]}/bindings
# The wheels dated as the zips are (their BUILDINFO.txt says when).
SOURCE_DATE_EPOCH=$(sed -n 's/^Time stamps: \([0-9][0-9]*\)$/\1/p' "build/release/${package_presets[0]}/BUILDINFO.txt")
[ -n "$SOURCE_DATE_EPOCH" ] || { echo "release: no time stamp in build/release/${package_presets[0]}/BUILDINFO.txt" >&2; exit 1; }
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

# The NuGet package: the assembly and .nuspec of the first tree, the
# libraries of each runtime's release archive; then its layout checked.
first=build/release/${package_presets[0]}
archives=()
runtimes=()
for preset in "${package_presets[@]}"; do
  tree=build/release/$preset
  rid=$(manifest_entries "$tree" rid)
  archives+=(--archive "$rid=$dist/$(manifest_entries "$tree" zip | head -n 1)")
  runtimes+=("$rid")
done
nupkg=$(manifest_entries "$first" nupkg)
framework=$(manifest_entries "$first" framework)
rm -f "$dist/$nupkg"
/usr/bin/python3 tools/make_nupkg.py --nuget nuget --nuspec "$first/$(manifest_entries "$first" nuspec)" \
  --assembly "$first/$(manifest_entries "$first" assembly)" --framework "$framework" --license LICENSE \
  --epoch "$(manifest_entries "$first" epoch)" "${archives[@]}" "$dist"
/usr/bin/python3 tools/binary_check.py nupkg --package "$dist/$nupkg" --id CorvaneLumedra \
  --version "$(manifest_entries "$first" nuget_version)" --framework "$framework" --runtime "${runtimes[@]}" ||
  { echo "release: $nupkg fails its layout check" >&2; exit 1; }
made+=("$nupkg")

# One SHA256SUMS over every archive and package in dist/, in name order.
(cd "$dist" && LC_ALL=C ls CorvaneLumedra-*.zip CorvaneLumedra-*.tar.gz CorvaneLumedra.*.nupkg corvanelumedra-*.whl corvanelumedra-*.tgz |
  xargs sha256sum >SHA256SUMS.part && mv SHA256SUMS.part SHA256SUMS)
(cd "$dist" && sha256sum -c --strict --quiet SHA256SUMS) || { echo "release: sha256sum -c failed in $dist" >&2; exit 1; }

echo
echo "== release in $dist"
(cd "$dist" && ls -l "${made[@]}" SHA256SUMS | awk '{ printf "  %10s  %s\n", $5, $9 }')
if [ "$demo" = ON ]; then
  echo "WARNING: built with the published demonstration key image and mask: for demonstration only."
fi
