#!/bin/sh
# wine-arm64-run.sh PREFIX PROGRAM [ARGS...]: runs one ARM64 Windows program
# under Debian's arm64 Wine, inside the arm64 Debian root that
# scripts/arm64-wine-root.sh makes (once) and names, its programs run by
# qemu-aarch64 through binfmt_misc. Mount and process namespaces of its own
# give the root a /proc of its own processes, a /dev of the few devices that
# Wine opens, a /tmp of its own and the build tree at /mnt, all gone with
# the program (and any Wine server it left): the cached root is not written
# to. PREFIX (inside the build tree) is made on first use. Needs root.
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
# Inside, the build tree is /mnt: the prefix and the program keep their
# paths below it.
exec unshare -m -p -f --mount-proc="$root/proc" sh -eu -c '
  root=$1 tree=$2 prefix=/mnt${3#"$2"} program=/mnt${4#"$2"}
  shift 4
  mount -t tmpfs -o mode=755 tmpfs "$root/dev"
  for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
  done
  mkdir "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  mount --bind "$tree" "$root/mnt"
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
      exit \$rc" "$program" "$@"
' sh "$root" "$tree" "$prefix" "$program" "$@"
