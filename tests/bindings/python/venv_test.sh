#!/bin/sh
# venv_test.sh PYTHON VENV WHEELS TEST [ARGS...]: the Python binding as a
# user installs it: a fresh venv of PYTHON, pip install of the corvanelumedra
# wheel pip picks from the folder WHEELS (no index), then TEST against the
# installed package, which finds its libraries beside it with no path given.
set -eu
python=$1 venv=$2 wheels=$3 test=$4
shift 4
rm -rf "$venv"
"$python" -m venv "$venv"
"$venv/bin/python" -m pip install --disable-pip-version-check --no-index --no-cache-dir --quiet \
  --find-links "$wheels" corvanelumedra
exec "$venv/bin/python" "$test" --found-in package "$@"
