#!/usr/bin/env bash
# The release build and every test of it (the fuzz replays included), by its CMake workflow:
# configure, build and test build/release${KELVO_BUILD_SUFFIX}.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages "${kelvo_configure_packages[@]}" "${kelvo_test_packages[@]}"

cmake --workflow --preset release
