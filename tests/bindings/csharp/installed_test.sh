#!/bin/sh
# The C# binding as a host author installs it, then a host compiled with mcs
# against the installed assembly alone and run with Mono, with no
# LD_LIBRARY_PATH: it must load the native libraries of what was installed,
# and give what the C example host gives with the same libraries.
#
#   installed_test.sh nuget <work> <assembly version> <nuget> <source folder> <version> <rid> <mcs> <mono> <PackageHost.cs> <host> <libraries>
#     nuget install CorvaneLumedra -Version <version> -Source <source folder>;
#     the libraries from <package>/runtimes/<rid>/native/
#   installed_test.sh archive <work> <assembly version> <archive.tar.gz> <mcs> <mono> <PackageHost.cs> <host> <libraries>
#     the release archive unpacked; the libraries from its lib/
# <host> is the example host, <libraries> the folder of the build's libraries.
set -eu
mode=$1 work=$2 assembly_version=$3
shift 3
rm -rf "$work"
mkdir -p "$work/home"
if [ "$mode" = nuget ]; then
  nuget=$1 source=$2 version=$3 rid=$4
  shift 4
  # HOME of its own: nuget writes its configuration there, not the user's.
  env -i PATH="$PATH" HOME="$work/home" "$nuget" install CorvaneLumedra -Version "$version" -Source "$source" \
    -OutputDirectory "$work/packages" -NonInteractive
  package=$work/packages/CorvaneLumedra.$version
  assembly=$(ls "$package"/lib/*/CorvaneLumedra.dll)
  expected_folder=$package/runtimes/$rid/native
  expected_name=so
else
  archive=$1
  shift
  mkdir "$work/unpacked"
  tar xzf "$archive" -C "$work/unpacked"
  top=$work/unpacked/$(basename "$archive" .tar.gz)
  assembly=$top/bindings/csharp/CorvaneLumedra.dll
  expected_folder=$top/lib
  expected_name=so.1
fi
mcs=$1 mono=$2 source_file=$3 host=$4 libraries=$5
HOME=$work/home "$mcs" -nologo -warnaserror -r:"$assembly" -out:"$work/PackageHost.exe" "$source_file"
# Mono finds the referenced assembly where it was installed (MONO_PATH), as
# a host's build would copy it; nothing names the native libraries' folder.
env -u LD_LIBRARY_PATH HOME="$work/home" MONO_PATH="$(dirname "$assembly")" "$mono" "$work/PackageHost.exe" "sample key" >"$work/out.txt"
cat "$work/out.txt"
fail() { echo "FAILED: $*" >&2; exit 1; }
line() { sed -n "s/^$1 //p" "$work/out.txt"; }
[ "$(line version)" = "$assembly_version" ] || fail "assembly version $(line version), expected $assembly_version"
for library in Corvane Lumedra; do
  [ "$(line $library)" = "$expected_folder/lib$library.$expected_name" ] ||
    fail "$library loaded from '$(line $library)', expected $expected_folder/lib$library.$expected_name"
done
[ "$(line Part1)" = "$("$host" "$libraries/libCorvane.so" Part1 "sample key")" ] || fail "Part1 differs from the C host's"
[ "$(line decrypt)" = "$("$host" --hex "$libraries/libLumedra.so" decrypt)" ] || fail "decrypt differs from the C host's"
echo "installed C# binding: $mode, libraries from $expected_folder"
