#!/bin/sh
# install_test.sh linux NODE | 32 | 64  PROJECT TARBALL TEST [ARGS...]: the
# Node.js binding as a user installs it: a fresh project PROJECT, npm install
# of the package TARBALL with no network (its koffi and koffi's build for the
# runtime packed from the cached node_modules of scripts/node-runtimes.sh),
# then TEST by run-node.sh (Debian's NODE, or Node.js for Windows x86 or x64
# under Wine) against the installed package, which finds its libraries with
# no path given.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift
runtime=""
case "$mode" in
  linux) runtime=$1; shift; platform=linux-$("$runtime" -p process.arch); force="" ;;
  32) platform=win32-ia32; force=--force ;;
  64) platform=win32-x64; force=--force ;;
  *) echo "install_test.sh: $mode is neither linux, 32 nor 64" >&2; exit 2 ;;
esac
project=$1 tarball=$(realpath "$2") test=$3
shift 3
modules=$("$here/../../../scripts/node-runtimes.sh" modules)/node_modules
rm -rf "$project"
mkdir -p "$project/vendor"
npm pack --silent --ignore-scripts --offline --cache "$project/.npm" --pack-destination "$project/vendor" \
  "$modules/koffi" "$modules/@koromix/koffi-$platform" >/dev/null
echo '{ "name": "host", "private": true }' >"$project/package.json"
# --force for koffi's Windows build on this Linux machine (its os and cpu).
(cd "$project" && npm install --silent --offline --ignore-scripts --no-audit --no-fund $force \
  --cache "$project/.npm" "$project"/vendor/*.tgz "$tarball")
exec "$here/run-node.sh" "$mode" $runtime "$test" --project "$project" --found-in package "$@"
