#!/usr/bin/env bash
# Fuzzes the beam-file reader of the kelvo command with libFuzzer (clang, address and
# undefined-behaviour sanitizers), from its seed corpus and the example beams, for
# KELVO_FUZZ_SECONDS (default 60 s in CI, 10 s otherwise). New inputs go to a scratch corpus in
# the build directory, never into the seeds.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages clang libclang-rt-14-dev nlohmann-json3-dev libcli11-dev libfmt-dev libcairo2-dev \
    pkg-config

if [ "${KELVO_CI:-0}" = "1" ]; then
    seconds="${KELVO_FUZZ_SECONDS:-60}"
else
    seconds="${KELVO_FUZZ_SECONDS:-10}"
fi
build="build/fuzz-reader${KELVO_BUILD_SUFFIX:-}"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_FUZZ=ON \
    -DKELVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_beam_file -j "$(jobs_count)" >/dev/null

target="$build/programs/fuzz/fuzz_beam_file"
scratch="$build/fuzz-reader-corpus"
mkdir -p "$scratch"
echo "fuzz_beam_file: ${seconds} s"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$build/" -print_final_stats=1 \
    "$scratch" programs/fuzz/corpus examples 2>&1 | tail -n 12
