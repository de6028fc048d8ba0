# Shared by the scripts: run from the repository root, with the packages
# installed and a helper that runs the Windows build's programs under Wine.
#
# The scripts run the presets' workflows as they stand, so they build what
# `cmake --workflow --preset <p>` builds: the settings (CORVANE_KEY_OFFSET,
# LUMEDRA_KEY_IMAGE, LUMEDRA_MASK; CORVANELUMEDRA_SIGN_CERT,
# CORVANELUMEDRA_SIGN_KEY and the other CORVANELUMEDRA_SIGN_* settings to
# sign the release DLLs; CORVANELUMEDRA_SOURCE_URL) come from the
# environment, else their defaults, on every configure, unless a tree holds
# a -D value given to it by hand (cmake/BuildSettings.cmake; the configure step says which).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# The packages: setup.sh installs what is missing; for a script that sets
# setup_check (the groups of setup.sh it needs) it only says what is missing.
if [ -n "${setup_check+set}" ]; then
  ./scripts/setup.sh --check "${setup_check[@]}"
else
  ./scripts/setup.sh
fi

# wine_run <program.exe> [args...]: runs a program of the win32 build the
# way its tests do (under Wine, with the build tree's prefix).
wine_run() {
  build/win32/emulator "$@"
}

# manifest_entries <build tree> <kind>: the paths of that kind in the tree's
# release-manifest.txt (what its release_zip target makes, written by the
# configure step: "zip", "file", or "demo" for ON or OFF).
manifest_entries() {
  local kind path
  while read -r kind path; do
    if [ "$kind" = "$2" ]; then echo "$path"; fi
  done <"$1/release-manifest.txt"
}
