#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and
# nothing when it is all there already. Needs root (or sudo) only when
# something is missing.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(
  cmake ninja-build g++ clang clang-tools-14 libclang-rt-14-dev llvm-14 lld-14
  clang-16 clang-tools-16 lld-16 llvm-16 osslsigncode openssl softhsm2 libengine-pkcs11-openssl
  googletest libgtest-dev libbenchmark-dev libssl-dev libb64-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libwine-dev wine wine32:i386 wine64 python3 python3-pefile zip unzip git
  g++-aarch64-linux-gnu qemu-user-static binfmt-support debootstrap debian-archive-keyring
  nodejs mono-mcs mono-runtime valgrind
)
for p in "${packages[@]}"; do have "$p" || need+=("$p"); done
# npm, for the bindings' pinned Node.js packages: Debian's, unless a Node.js
# from elsewhere brought its own (it then conflicts with Debian's npm).
command -v npm >/dev/null || need+=(npm)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The win-arm64 loader test runs arm64 programs through qemu-aarch64, which
# binfmt_misc starts (scripts/arm64-wine-root.sh registers it). Where
# mounting is refused (a container without the right), that script says so.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e $binfmt/register ]; then
  $sudo mount -t binfmt_misc binfmt_misc $binfmt 2>/dev/null ||
    echo "setup: binfmt_misc is not mounted and could not be; the win-arm64 loader test needs, as root:" \
      "mount -t binfmt_misc binfmt_misc $binfmt" >&2
fi
[ ${#need[@]} -eq 0 ] && exit 0

echo "setup: installing ${need[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
