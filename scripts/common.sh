# Shared by the scripts: run from the repository root, with the packages
# installed and a helper that runs the Windows build's programs under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
./scripts/setup.sh

# The build settings come from the environment (CORVANE_KEY_OFFSET,
# LUMEDRA_KEY_IMAGE, LUMEDRA_MASK; CORVANELUMEDRA_SIGN_CERT and
# CORVANELUMEDRA_SIGN_KEY to sign the release DLLs) or their defaults on
# every run: each configure drops what an earlier one kept (a -D given by
# hand, say), so every tree is built with the same settings.
settings=(CORVANE_KEY_OFFSET LUMEDRA_KEY_IMAGE LUMEDRA_MASK CORVANELUMEDRA_SIGN_CERT CORVANELUMEDRA_SIGN_KEY)
unset_settings=()
for setting in "${settings[@]}"; do unset_settings+=(-U "$setting"); done

# wine_run <program.exe> [args...]: runs a program of the win32 build the
# way its tests do (under Wine, with the build tree's prefix).
wine_run() {
  build/win32/emulator "$@"
}

# configure_preset <preset> [cmake args...]: configure one preset from the
# current settings.
configure_preset() {
  local preset=$1
  shift
  echo "== configure: $preset"
  cmake --preset "$preset" "${unset_settings[@]}" "$@" >/dev/null
}

# workflow <workflow preset> <configure preset>: configure from the current
# settings, then run the workflow (its own configure step finds the settings
# in place, then it builds and, where the workflow says so, tests).
workflow() {
  configure_preset "$2"
  echo "== workflow: $1"
  cmake --workflow --preset "$1"
}
