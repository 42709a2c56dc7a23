#!/usr/bin/env bash
# Fuzzing of the exported functions: builds the libFuzzer targets of fuzz/ with clang (coverage,
# address and undefined-behaviour instrumentation) and runs each from its seed corpus and its kept
# findings for KELVO_FUZZ_SECONDS (default 60 s in CI, 10 s otherwise). A crash, a failed check,
# a leak, or one input slower than the per-input timeout (an analysis takes microseconds, so a
# slow input is a hang) fails the stage. New inputs go to a scratch corpus in the build
# directory, never into the seeds; a finding is left in <build>/findings/<target>/ and belongs,
# once understood and fixed, in fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages clang libclang-rt-14-dev cmake make

if [ "${KELVO_CI:-0}" = "1" ]; then
    seconds="${KELVO_FUZZ_SECONDS:-60}"
else
    seconds="${KELVO_FUZZ_SECONDS:-10}"
fi
build="build/fuzz${KELVO_BUILD_SUFFIX:-}"
mapfile -t targets < <(sed -n '/^set(KELVO_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt |
    grep -o 'fuzz_[a-z_]*' | grep -v '^fuzz_targets$')

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_FUZZ=ON -DKELVO_BUILD_TESTS=OFF \
    -DKELVO_WERROR="${KELVO_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(jobs_count)" >/dev/null

# The targets run side by side, at least two at a time (half the cores when there are more),
# so that the stage stays within a few minutes in CI.
parallel=$(( $(jobs_count) / 2 ))
[ "$parallel" -ge 2 ] || parallel=2
echo "fuzzing ${#targets[@]} targets for ${seconds} s each (${parallel} at a time)"

run_target() {
    local target="$1"
    local scratch="$build/corpus/$target" findings="$build/findings/$target"
    rm -rf "$findings"
    mkdir -p "$scratch" "$findings"
    local dirs=("$scratch" "fuzz/corpus/$target")
    [ -d "fuzz/regressions/$target" ] && dirs+=("fuzz/regressions/$target")
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" "${dirs[@]}" \
        >"$build/$target.log" 2>&1
}

failed=()
pending=("${targets[@]}")
while [ ${#pending[@]} -gt 0 ]; do
    batch=("${pending[@]:0:$parallel}")
    pending=("${pending[@]:$parallel}")
    pids=()
    for target in "${batch[@]}"; do
        run_target "$target" &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        target="${batch[$i]}"
        if wait "${pids[$i]}"; then status=0; else status=$?; fi
        log="$build/$target.log"
        # The last status line carries the coverage; the final statistics the executions.
        coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' || true)
        stat() { grep -oE "stat::$1: *[0-9]+" "$log" | grep -oE '[0-9]+$' || echo '?'; }
        runs=$(stat number_of_executed_units)
        echo "$target: $runs executions ($(stat average_exec_per_sec)/s, slowest input" \
            "$(stat slowest_unit_time_sec) s, peak $(stat peak_rss_mb) MB), ${coverage:-no coverage line}"
        findings=$(find "$build/findings/$target" -type f | head -n 5)
        if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
            failed+=("$target")
            echo "  FINDING (exit status $status); log $log:"
            grep -E 'fuzz check failed|ERROR|runtime error|SUMMARY|Test unit written' "$log" |
                head -n 12 | sed 's/^/    /'
            [ -n "$findings" ] && echo "$findings" | sed 's/^/    kept: /'
        fi
    done
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found problems in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing: no findings"
