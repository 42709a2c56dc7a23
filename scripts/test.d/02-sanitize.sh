#!/usr/bin/env bash
# stage: the address and undefined-behaviour sanitizer build and all its tests
#
# The sanitizer build (address and undefined behaviour, every finding fatal) and every test of
# it, by its CMake workflow: configure, build and test build/sanitize${KELVO_BUILD_SUFFIX}.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages "${kelvo_configure_packages[@]}" "${kelvo_test_packages[@]}"

cmake --workflow --preset sanitize
