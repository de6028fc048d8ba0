#!/usr/bin/env bash
# The main job: builds the Linux libraries and the 32-bit Windows DLLs with
# the example host (no tests, no benchmarks), loads each library through the
# host and shows what the exports give, and makes the Windows release zip.
#
#   ./scripts/demo.sh ["key text"]
#   LUMEDRA_KEY_IMAGE=<16 digits> LUMEDRA_MASK=<1..255> CORVANE_KEY_OFFSET=<0..255> ./scripts/demo.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Each workflow's output goes to a log, shown when it fails; the settings
# that its configure step took are shown in any case.
mkdir -p build
for workflow in linux-libraries win32-release; do
  log=build/$workflow.log
  echo "== cmake --workflow --preset $workflow (log: $log)"
  cmake --workflow --preset "$workflow" >"$log" 2>&1 || { cat "$log"; exit 1; }
  sed -n -E 's/^-- ((CORVANE_KEY_OFFSET|LUMEDRA_KEY_IMAGE|LUMEDRA_MASK)=.*)/  \1/p' "$log"
done
if [ "$(manifest_entries build/win32 demo)" = ON ]; then
  echo "WARNING: these libraries carry the published demonstration key image and mask: anyone can rebuild"
  echo "their key, so they are for demonstration only and the release zip is named ...-demo.zip. For a real"
  echo "build set your own: LUMEDRA_KEY_IMAGE=<16 digits> LUMEDRA_MASK=<1 to 255> ./scripts/demo.sh"
fi

key="${1:-sample key}"
linux_host=build/linux/bin/host
win_host=build/win32/bin/host.exe
linux_corvane=build/linux/lib/libCorvane.so
win_corvane=build/win32/bin/Corvane.dll
linux_lumedra=build/linux/lib/libLumedra.so
win_lumedra=build/win32/bin/Lumedra.dll
win() { wine_run "$win_host" "$@" | tr -d '\r'; }

echo
echo "== Linux: $linux_corvane"
encoded=$("$linux_host" "$linux_corvane" Part1 "$key")
echo "Part1(\"$key\") = $encoded"
echo "   the key reversed, each byte raised by the offset, then Base64 twice"
echo "Part2(that) = $("$linux_host" "$linux_corvane" Part2 "$encoded")"
echo "   one Base64 layer removed and the bytes reversed: the first layer's text, backwards"

echo
echo "== Linux: $linux_lumedra"
# The key itself is shown only when it is the published demonstration key;
# a builder's own key stays off the terminal and out of logs.
demo_key=$(manifest_entries build/win32 demo)
linux_key=$("$linux_host" --hex "$linux_lumedra" decrypt)
if [ "$demo_key" = ON ]; then
  echo "decrypt = $linux_key"
  echo "   the 16 key bytes in hex: each key image digit XOR the mask"
else
  echo "decrypt = <the builder's own key, not shown>"
fi

echo
echo "== Windows (Wine): $win_corvane"
i686-w64-mingw32-objdump -f "$win_corvane" | grep -E "file format|architecture"
encoded=$(win "$win_corvane" Part1 "$key")
echo "Part1(\"$key\") = $encoded"
echo "   the same text as on Linux: the same settings"
echo "Part2(that) = $(win "$win_corvane" Part2 "$encoded")"
echo "getPart = $(win "$win_corvane" getPart)"
echo "   a fixed fragment text"
echo "Part3 prints its hex line (the 32 bytes of its working text), then gives its fragment:"
win "$win_corvane" Part3

echo
echo "== Windows (Wine): $win_lumedra"
i686-w64-mingw32-objdump -f "$win_lumedra" | grep -E "file format|architecture"
win_key=$(win --hex "$win_lumedra" decrypt)
if [ "$demo_key" = ON ]; then
  echo "decrypt = $win_key"
elif [ "$win_key" = "$linux_key" ]; then
  echo "decrypt = <the builder's own key, not shown>: the same 16 bytes as on Linux"
else
  echo "decrypt gives other bytes than on Linux" >&2
  exit 1
fi
echo "encrypt = $(win --hex "$win_lumedra" encrypt)"
echo "   encrypt leaves the zero-filled buffer as it was"

echo
echo "== Windows release archive"
zips=()
while read -r zip; do zips+=("build/win32/$zip"); done < <(manifest_entries build/win32 zip)
unzip -l "${zips[0]}"
echo "Release archive: ${zips[0]}"
if [ "${#zips[@]}" -gt 1 ]; then echo "Debug information: ${zips[1]}"; fi
