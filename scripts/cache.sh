# Sourced by the scripts that make the cached test runtimes
# (arm64-wine-root.sh, node-runtimes.sh): $cache, the one folder outside the
# source and build trees that they share, made if missing:
# $CORVANELUMEDRA_CACHE, else $XDG_CACHE_HOME/corvanelumedra, else
# /var/cache/corvanelumedra.
if [ -n "${CORVANELUMEDRA_CACHE:-}" ]; then
  cache=$CORVANELUMEDRA_CACHE
elif [ -n "${XDG_CACHE_HOME:-}" ]; then
  cache=$XDG_CACHE_HOME/corvanelumedra
else
  cache=/var/cache/corvanelumedra
fi
mkdir -p "$cache"
# debootstrap and npm run without the build's settings in their environment.
source "$(dirname "${BASH_SOURCE[0]}")/without-settings.sh"
