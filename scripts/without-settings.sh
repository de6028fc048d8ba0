# Sourced by the scripts that run package managers (setup.sh: apt-get and
# dpkg; those of cache.sh: debootstrap, npm). They need none of the build's
# settings, and no package manager may see them (the key image, the mask
# and the signing settings are secret), so every CORVANE_*, LUMEDRA_* and
# CORVANELUMEDRA_* variable leaves this process's environment, apart from
# the cache folder, CORVANELUMEDRA_CACHE.
for variable in $(compgen -e); do
  case $variable in
    CORVANELUMEDRA_CACHE) ;;
    CORVANE_* | LUMEDRA_* | CORVANELUMEDRA_*) unset "$variable" ;;
  esac
done
