#!/usr/bin/env bash
# The main job: builds the Linux libraries and the 32-bit Windows DLLs, then
# loads each through the example host and shows what the exports give, and
# makes the Windows release zip.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_preset linux
build_preset win32

key="${1:-sample key}"
linux_corvane=build/linux/lib/libCorvane.so
win_corvane=build/win32/bin/Corvane.dll
linux_lumedra=build/linux/lib/libLumedra.so
win_lumedra=build/win32/bin/Lumedra.dll

echo
echo "== Linux: $linux_corvane"
encoded=$(build/linux/bin/host "$linux_corvane" Part1 "$key")
echo "Part1(\"$key\") = $encoded"
echo "Part2(\"$encoded\") = $(build/linux/bin/host "$linux_corvane" Part2 "$encoded")"

echo
echo "== Linux: $linux_lumedra (the 16 key bytes in hex)"
echo "decrypt = $(build/linux/bin/host --hex "$linux_lumedra" decrypt)"

echo
echo "== Windows (Wine): $win_corvane"
i686-w64-mingw32-objdump -f "$win_corvane" | grep -E "file format|architecture"
encoded=$(wine_run build/win32/bin/host.exe "$win_corvane" Part1 "$key" | tr -d '\r')
echo "Part1(\"$key\") = $encoded"
echo "Part2(\"$encoded\") = $(wine_run build/win32/bin/host.exe "$win_corvane" Part2 "$encoded" | tr -d '\r')"
echo "getPart = $(wine_run build/win32/bin/host.exe "$win_corvane" getPart | tr -d "\r")"
echo "Part3 (prints its hex line first):"
wine_run build/win32/bin/host.exe "$win_corvane" Part3 | tr -d "\r"

echo
echo "== Windows (Wine): $win_lumedra (the 16 key bytes in hex)"
i686-w64-mingw32-objdump -f "$win_lumedra" | grep -E "file format|architecture"
echo "decrypt = $(wine_run build/win32/bin/host.exe --hex "$win_lumedra" decrypt | tr -d "\r")"
echo "encrypt leaves the zero-filled buffer as it was: $(wine_run build/win32/bin/host.exe --hex "$win_lumedra" encrypt | tr -d "\r")"

echo
echo "== Windows release archive"
cmake --build build/win32 --target package >/dev/null
package=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/win32/CPackConfig.cmake)
unzip -l "build/win32/$package.zip"
echo "Release archive: build/win32/$package.zip"
