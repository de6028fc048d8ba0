#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and
# nothing when it is all there already. Needs root (or sudo) only when
# something is missing.
#
#   ./scripts/setup.sh                      # install what is missing
#   ./scripts/setup.sh --check GROUP...     # install nothing: say what of
#                                           # the groups (release, signing)
#                                           # is missing, exit 1 if any is
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The one list, in groups: what scripts/release.sh builds every release
# preset and the packages with (and npm, below), what it signs with, and what the
# tests need besides.
release=(
  cmake ninja-build g++ python3 git llvm-14 clang-16 clang-tools-16 lld-16 llvm-16 libwine-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  g++-aarch64-linux-gnu mono-mcs mono-devel nuget unzip
  python3-build python3-setuptools python3-wheel python3-pip
)
signing=(osslsigncode libengine-pkcs11-openssl)
packages=(
  "${release[@]}" "${signing[@]}"
  clang clang-tools-14 libclang-rt-14-dev lld-14 openssl softhsm2
  googletest libgtest-dev libbenchmark-dev libssl-dev libb64-dev
  wine wine32:i386 wine64 python3-pefile zip
  qemu-user-static binfmt-support debootstrap debian-archive-keyring
  nodejs mono-runtime python3-venv abigail-tools pkgconf pkgconf-bin valgrind
)

if [ "${1:-}" = --check ]; then
  shift
  for group in "$@"; do
    declare -n list=$group
    for p in "${list[@]}"; do have "$p" || need+=("$p"); done
  done
  # The release packs the npm package with npm (see below).
  case " $* " in *" release "*) command -v npm >/dev/null || need+=(npm) ;; esac
  if [ ${#need[@]} -gt 0 ]; then
    echo "setup: missing Debian packages: ${need[*]} (install them, as root: apt-get install ${need[*]}," \
      "or run ./scripts/setup.sh)" >&2
    exit 1
  fi
  exit 0
fi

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

# apt-get and dpkg run without the build's settings in their environment.
source "$(dirname "${BASH_SOURCE[0]}")/without-settings.sh"
echo "setup: installing ${need[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
