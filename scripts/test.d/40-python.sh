#!/usr/bin/env bash
# The Python package: installs Debian's pytest, numpy and matplotlib and runs tests/python
# against the shared library and the kelvo command of the release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages python3 python3-pytest python3-numpy python3-matplotlib

build="build/release${KELVO_BUILD_SUFFIX:-}"
export KELVO_LIBRARY="$PWD/$build/libkelvo.so"
if [ ! -f "$KELVO_LIBRARY" ]; then
    echo "no $KELVO_LIBRARY: run the release workflow first" >&2
    exit 1
fi
if [ -x "$build/programs/kelvo" ]; then
    export KELVO_COMMAND="$PWD/$build/programs/kelvo"
fi
export MPLBACKEND=Agg
export PYTHONDONTWRITEBYTECODE=1
# Debian's interpreter, the one that sees Debian's packages.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
PYTHONPATH="$PWD/python${PYTHONPATH:+:$PYTHONPATH}" "$python" -m pytest -q -p no:cacheprovider \
    -rs tests/python
