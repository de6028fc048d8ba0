#!/bin/sh
# run-node.sh linux NODE | 32 | 64  SCRIPT [ARGS...]: runs SCRIPT with koffi
# from the cached node_modules (scripts/node-runtimes.sh makes it once): with
# the Linux Node.js NODE, or with Node.js for Windows (x86 for 32, x64 for 64)
# under Wine in the cached Wine prefix of that width. One run at a time holds
# a prefix (flock): its Wine server starts detached from our pipes and is
# waited for before the lock is released, so no server outlives the test or
# serves two tests at once, and whatever a run writes into the prefix is
# complete when the next one starts. Node.js for Windows fails to open a
# pipe as its stdout or stderr under Wine (EBADF), so its output goes to a
# file in the working directory, shown when it ends.
set -eu
[ $# -ge 2 ] || { echo "usage: run-node.sh linux NODE | 32 | 64  SCRIPT [ARGS...]" >&2; exit 2; }
scripts=$(cd "$(dirname "$0")/../../../scripts" && pwd)
NODE_PATH=$("$scripts/node-runtimes.sh" modules)/node_modules
export NODE_PATH
case "$1" in
  linux) shift; node=$1; shift; exec "$node" "$@" ;;
  32) arch=x86 ;;
  64) arch=x64 ;;
  *) echo "run-node.sh: $1 is neither linux, 32 nor 64" >&2; exit 2 ;;
esac
prefix=$("$scripts/node-runtimes.sh" "wine$1")
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec 9>"$prefix.in-use.lock"
flock 9
wineserver -p0 </dev/null >/dev/null 2>&1
output=$(mktemp "node-output.XXXXXX")
set +e
wine "$NODE_PATH/node-win-$arch/bin/node.exe" "$@" >"$output" 2>&1
rc=$?
wineserver -w
cat "$output"
rm -f "$output"
exit $rc
