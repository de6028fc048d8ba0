# Shared by the scripts: run from the repository root, with the packages
# installed and a helper that runs the Windows build's programs under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
./scripts/setup.sh

# wine_run <program.exe> [args...]: runs a program of the win32 build under
# Wine, with the build tree's own prefix.
wine_run() {
  WINEPREFIX="$PWD/build/win32/wineprefix" ./cmake/wine-run.sh "$@"
}

# build_preset <preset>: configure and build one preset.
build_preset() {
  echo "== configure and build: $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}
