#!/usr/bin/env bash
# The main job: builds the Linux libraries and the 32-bit Windows DLLs with
# the example host (no tests, no benchmarks), loads each library through the
# host and shows what the exports give, and makes the Windows release zip.
#
#   ./scripts/demo.sh ["key text"]
#   LUMEDRA_KEY_IMAGE=<16 digits> LUMEDRA_MASK=<1..255> CORVANE_KEY_OFFSET=<0..255> ./scripts/demo.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

echo "== settings (from the environment, else the default)"
for setting in "${settings[@]}"; do echo "  $setting=${!setting:-(default)}"; done

workflow linux-libraries linux
workflow win32-release win32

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
echo "decrypt = $("$linux_host" --hex "$linux_lumedra" decrypt)"
echo "   the 16 key bytes in hex: each key image digit XOR the mask"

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
echo "decrypt = $(win --hex "$win_lumedra" decrypt)"
echo "encrypt = $(win --hex "$win_lumedra" encrypt)"
echo "   encrypt leaves the zero-filled buffer as it was"

echo
echo "== Windows release archive"
archive=$(sed -n 's/^CorvaneLumedra_ARCHIVE_NAME:INTERNAL=//p' build/win32/CMakeCache.txt)
unzip -l "build/win32/$archive.zip"
echo "Release archive: build/win32/$archive.zip"
echo "Debug information: build/win32/$archive-debug.zip"
case "$archive" in
  *-demo) echo "These DLLs carry the published demonstration key: for real use set LUMEDRA_KEY_IMAGE and LUMEDRA_MASK." ;;
esac
