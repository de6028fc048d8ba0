#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs one Windows program under Wine
# with the prefix PREFIX (made on first use). The Windows toolchain files
# name this script and the build tree's prefix as the emulator, so ctest, the
# consumer tests and the scripts (through <build>/emulator) all run programs
# the same way. The server is started detached from our pipes and waited for
# at the end, so that no Wine process is left holding CTest's output open.
set -u
[ $# -ge 2 ] || { echo "usage: wine-run.sh PREFIX PROGRAM [ARGS...]" >&2; exit 2; }
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  # First use: create the prefix once, even when several tests start at once.
  (
    flock 9
    [ -e "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
  ) 9>"$WINEPREFIX/.init.lock"
fi
wineserver -p0 </dev/null >/dev/null 2>&1
wine "$@"
rc=$?
wineserver -w
exit $rc
