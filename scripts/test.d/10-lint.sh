#!/usr/bin/env bash
# stage: clang-format on every C and C++ source; clang-tidy and cppcheck on the library
#
# Format and static checks: clang-format on every C and C++ source of the tree, clang-tidy and
# cppcheck on the library's own folders (with the compile commands of the release build, which
# this stage configures when it is missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages clang-format clang-tidy cppcheck
release_build --configure-only

mapfile -t sources < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

library_dirs=(common matrix threemoment loads analysis spans boundary actions model beamfile reports)
mapfile -t library_sources < <(git ls-files -- "${library_dirs[@]/%//*.cpp}")
build="build/release${KELVO_BUILD_SUFFIX:-}"
echo "clang-tidy: ${#library_sources[@]} files"
printf '%s\n' "${library_sources[@]}" |
    xargs -P "$(jobs_count)" -n 2 clang-tidy -p "$build" --quiet 2>/dev/null

echo "cppcheck"
cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
    --std=c++20 --language=c++ -I . -I include --suppress=missingIncludeSystem --quiet \
    "${library_sources[@]}"
