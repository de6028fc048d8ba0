#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and
# nothing when it is all there already. Needs root (or sudo) only when
# something is missing.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(
  cmake ninja-build g++ clang clang-tools-14 libclang-rt-14-dev llvm-14 lld-14
  clang-16 clang-tools-16 lld-16 llvm-16 osslsigncode openssl
  googletest libgtest-dev libbenchmark-dev libssl-dev libb64-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libwine-dev wine wine32:i386 wine64 python3 zip unzip git
)
for p in "${packages[@]}"; do have "$p" || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
