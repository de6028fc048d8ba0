#!/bin/sh
# wine-arm64-run.sh PREFIX PROGRAM [ARGS...]: runs one ARM64 Windows program
# under Debian's arm64 Wine, inside the arm64 Debian root that
# scripts/arm64-wine-root.sh makes (once) and names, its programs run by
# qemu-aarch64 through binfmt_misc. A mount namespace of its own gives the
# root /proc, /dev and the build tree at the same path, and ends with the
# program. PREFIX (inside the build tree) is made on first use. Needs root.
set -u
[ $# -ge 2 ] || { echo "usage: wine-arm64-run.sh PREFIX PROGRAM [ARGS...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$("$here/../../scripts/arm64-wine-root.sh") || exit 1
prefix=$(realpath -m "$1")
shift
program=$(realpath "$1")
shift
mkdir -p "$prefix"
# The build tree: the directory that holds both the prefix and the program.
tree=$(dirname "$prefix")
case "$program" in
  "$tree"/*) ;;
  *) echo "wine-arm64-run.sh: $program is not in the build tree $tree" >&2; exit 2 ;;
esac
exec unshare -m sh -eu -c '
  root=$1 tree=$2 prefix=$3
  shift 3
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mkdir -p "$root$tree"
  mount --bind "$tree" "$root$tree"
  cd "$(dirname "$1")"
  exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" \
    WINEDLLOVERRIDES="mscoree,mshtml=" sh -c "
      cd \"\$(dirname \"\$0\")\"
      if [ ! -e \"\$WINEPREFIX/system.reg\" ]; then
        # First use: create the prefix once, even when several programs start at once.
        ( flock 9; [ -e \"\$WINEPREFIX/system.reg\" ] || wineboot -i </dev/null >/dev/null 2>&1; wineserver -w ) \
          9>\"\$WINEPREFIX/.init.lock\"
      fi
      /usr/lib/wine/wine64 \"\$0\" \"\$@\"
      rc=\$?
      wineserver -w
      exit \$rc" "$@"
' sh "$root" "$tree" "$prefix" "$program" "$@"
