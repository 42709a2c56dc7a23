#!/usr/bin/env bash
# stage: the libFuzzer targets of fuzz/, each from its seeds for KELVO_FUZZ_SECONDS
#
# Fuzzing: builds the libFuzzer targets of fuzz/ with clang (coverage, address and
# undefined-behaviour instrumentation) and runs each from its seeds and its kept findings for
# KELVO_FUZZ_SECONDS (default in CI: 60 s on 8 cores or more, 20 s on fewer, so that the stage
# stays within a few minutes on a small machine; 10 s otherwise). The targets, their seed folders and
# their limits come from the list the build writes (<build>/fuzz/fuzz_targets.txt). A crash, a
# failed check, a leak, or one input slower than the target's timeout (a hang) fails the stage.
# New inputs go to a scratch corpus in the build directory, never into the seeds; a finding is
# left in <build>/findings/<target>/ and belongs, once understood and fixed, in
# fuzz/regressions/<target>/.
#
#   scripts/test.d/50-fuzz.sh [TARGET...]   the targets named only (all by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
need_packages "${kelvo_configure_packages[@]}" clang libclang-rt-14-dev

if [ "${KELVO_CI:-0}" = "1" ]; then
    if [ "$(jobs_count)" -ge 8 ]; then
        seconds="${KELVO_FUZZ_SECONDS:-60}"
    else
        seconds="${KELVO_FUZZ_SECONDS:-20}"
    fi
else
    seconds="${KELVO_FUZZ_SECONDS:-10}"
fi
build="build/fuzz${KELVO_BUILD_SUFFIX:-}"

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_FUZZ=ON -DKELVO_BUILD_TESTS=OFF \
    -DKELVO_WERROR="${KELVO_WERROR:-OFF}" >/dev/null
list="$build/fuzz/fuzz_targets.txt"
[ -f "$list" ] || { echo "the fuzz build wrote no $list" >&2; exit 1; }

# name, executable, timeout, longest input, seed folders: one line per target, tab-separated.
declare -A executable=() timeout=() max_len=() seeds=()
known=()
while IFS=$'\t' read -r -a fields; do
    [ ${#fields[@]} -ge 5 ] || continue
    name=${fields[0]}
    known+=("$name")
    executable[$name]=${fields[1]}
    timeout[$name]=${fields[2]}
    max_len[$name]=${fields[3]}
    seeds[$name]=$(printf '%s\t' "${fields[@]:4}")
done <"$list"
[ ${#known[@]} -gt 0 ] || { echo "no fuzz targets in $list" >&2; exit 1; }

targets=("$@")
[ $# -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
    if [ -z "$target" ] || [ -z "${executable[$target]+set}" ]; then
        echo "unknown fuzz target '$target'; the targets are: ${known[*]}" >&2
        exit 2
    fi
done
cmake --build "$build" --target "${targets[@]}" -j "$(jobs_count)" >/dev/null

# The targets run side by side, at least two at a time (half the cores when there are more),
# so that the stage stays within a few minutes in CI.
parallel=$(($(jobs_count) / 2))
[ "$parallel" -ge 2 ] || parallel=2
echo "fuzzing ${#targets[@]} targets for ${seconds} s each (${parallel} at a time)"

run_target() {
    local target="$1"
    local scratch="$build/corpus/$target" findings="$build/findings/$target"
    rm -rf "$findings"
    mkdir -p "$scratch" "$findings"
    local dirs=("$scratch") dir
    IFS=$'\t' read -r -a seed_dirs <<<"${seeds[$target]}"
    for dir in "${seed_dirs[@]}"; do
        [ -d "$dir" ] && dirs+=("$dir")
    done
    # The drawings' target draws text with cairo, whose fontconfig keeps its caches for the life
    # of the process: not leaks of the target (the command's tests suppress them alike).
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
        LSAN_OPTIONS="suppressions=$PWD/tests/programs/lsan_suppressions.txt:print_suppressions=0" \
        "${executable[$target]}" -max_total_time="$seconds" -timeout="${timeout[$target]}" \
        -rss_limit_mb=2048 -max_len="${max_len[$target]}" -print_final_stats=1 \
        -report_slow_units="${timeout[$target]}" \
        -artifact_prefix="$findings/" "${dirs[@]}" >"$build/$target.log" 2>&1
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
