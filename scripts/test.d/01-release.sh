#!/usr/bin/env bash
# stage: the release build (build/release) and all its tests, docs examples and fuzz replays
#
# The release build and every test of it (the fuzz replays included), by its CMake workflow:
# configure, build and test build/release${KELVO_BUILD_SUFFIX}.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages "${kelvo_configure_packages[@]}" "${kelvo_test_packages[@]}"

cmake --workflow --preset release
