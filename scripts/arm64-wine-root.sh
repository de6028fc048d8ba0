#!/usr/bin/env bash
# Prints the directory of a Debian 12 arm64 root with Debian's arm64 Wine in
# it, for the loader test of the win-arm64 build (run there with chroot, its
# programs through qemu-aarch64 registered with binfmt_misc). Made once
# (debootstrap, a few minutes and about 800 MB) and cached outside the
# source tree, in the folder of scripts/cache.sh; later runs and other
# clones reuse it. The
# packages are checked against Debian's archive keyring (debootstrap fails
# rather than take an unsigned one). Two runs at once take turns (flock), and
# the root is made under a temporary name and renamed when complete, so a
# half-made root is never taken for a finished one. Needs root.
# Messages go to stderr; stdout holds the path alone.
set -euo pipefail

fail() {
  echo "arm64-wine-root: $*" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  fail "needs root (debootstrap and chroot); run the win-arm64 tests as root"
fi
source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"
root=$cache/debian12-arm64-wine

# arm64 programs run through qemu-aarch64-static, which binfmt_misc starts.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e $binfmt/register ]; then
  mount -t binfmt_misc binfmt_misc $binfmt 2>/dev/null ||
    fail "binfmt_misc is not mounted and mounting it was refused; run as root on the host:
  mount -t binfmt_misc binfmt_misc $binfmt && update-binfmts --enable qemu-aarch64
(a container needs to be started with the rights to do so, or have it done by its host)"
fi
if [ ! -e $binfmt/qemu-aarch64 ]; then
  update-binfmts --enable qemu-aarch64 >&2 ||
    fail "qemu-aarch64 could not be registered with binfmt_misc; run as root:
  update-binfmts --enable qemu-aarch64   (package qemu-user-static)"
fi
grep -qx enabled $binfmt/qemu-aarch64 ||
  fail "qemu-aarch64 is registered with binfmt_misc but disabled; run as root: update-binfmts --enable qemu-aarch64"

exec 9>"$cache/debian12-arm64-wine.lock"
flock 9
if [ ! -d "$root" ]; then
  mirror=${CORVANELUMEDRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  work=$(mktemp -d "$cache/debian12-arm64-wine.partial.XXXXXX")
  trap 'rm -rf --one-file-system "$work"' EXIT
  echo "arm64-wine-root: making $root with debootstrap (once; a few minutes)" >&2
  start=$SECONDS
  debootstrap --arch=arm64 --variant=minbase --include=wine,wine64 \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg bookworm "$work" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || fail "debootstrap failed; see $cache/debootstrap.log"
  unshare -m sh -c 'mount -t proc proc "$1/proc" && chroot "$1" /usr/lib/wine/wine64 --version' sh "$work" >&2 ||
    fail "Wine does not start in $work"
  # Nothing of the package cache is needed afterwards.
  rm -rf "$work"/var/cache/apt/archives/*.deb
  mv "$work" "$root"
  trap - EXIT
  echo "arm64-wine-root: made in $((SECONDS - start)) s ($(du -sh "$root" | cut -f1))" >&2
fi
echo "$root"
