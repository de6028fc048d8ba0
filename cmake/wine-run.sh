#!/bin/sh
# Runs one Windows program under Wine: the CTest emulator of the win32 build
# and the example runs. The prefix lives in the build tree ($WINEPREFIX, set by
# the caller). The server is started detached from our pipes and waited for at
# the end, so that no Wine process is left holding CTest's output open.
set -u
: "${WINEPREFIX:?WINEPREFIX must name a prefix directory inside the build tree}"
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
