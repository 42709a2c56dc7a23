#!/usr/bin/env bash
# stage: the Python package's tests under Debian's python3, then a pip install of it
#
# The Python package: installs Debian's pytest, numpy and matplotlib, runs tests/python against
# the shared library and the kelvo command of the release build (built when missing), then
# installs the package with pip from the checkout and runs it from there.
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

# The package as pip installs it from the checkout (offline, the library built by the in-tree
# backend into its own build folder), imported from outside the checkout.
need_packages python3-pip
target=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-pip.XXXXXX")
trap 'rm -rf "$target"' EXIT
echo "pip install ./python into $target"
KELVO_WHEEL_BUILD_DIR="$PWD/build/python-wheel${KELVO_BUILD_SUFFIX:-}" \
    "$python" -m pip install --quiet --no-index --root-user-action=ignore --target "$target" ./python
(cd "$target" && env -u KELVO_LIBRARY PYTHONPATH="$target" "$python" - "$PWD" <<'PY'
import sys, kelvo, kelvo._native as native
assert native.library_path() == f"{sys.argv[1]}/kelvo/libkelvo.so", native.library_path()
beam = kelvo.Beam(spans=[kelvo.Span(4.0, 1.0, 1.0)] * 2, loads=[kelvo.Uniform("all", 3.0)])
assert abs(kelvo.analyse(beam).supports.moment.permanent[1] + 6.0) < 1e-9
print("the pip-installed package analyses a beam with the library inside it")
PY
)
