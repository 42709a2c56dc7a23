#!/usr/bin/env bash
# The Python package: installs Debian's pytest, numpy and matplotlib and runs tests/python
# against the shared library and the kelvo command of the release build (built when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages python3 python3-pytest python3-numpy python3-matplotlib
release_build kelvo kelvo_cli

build="build/release${KELVO_BUILD_SUFFIX:-}"
export KELVO_LIBRARY="$PWD/$build/libkelvo.so"
export KELVO_COMMAND="$PWD/$build/programs/kelvo"
export MPLBACKEND=Agg
export PYTHONDONTWRITEBYTECODE=1
# Debian's interpreter, the one that sees Debian's packages.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
PYTHONPATH="$PWD/python${PYTHONPATH:+:$PYTHONPATH}" "$python" -m pytest -q -p no:cacheprovider \
    -rs tests/python
