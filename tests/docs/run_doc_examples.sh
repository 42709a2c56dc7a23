#!/usr/bin/env bash
# run_doc_examples.sh SOURCE WORK LIBRARY KELVO CC CXX [FLAG...]: runs the examples of README.md
# and docs/*.md as a reader would. A fenced block right after the line `<!-- example: run -->`
# is compiled and run (```c as C99, ```cpp as C++20, each against the shared library LIBRARY and
# the headers of SOURCE/include, with the FLAGs of the build), run by bash with the kelvo command
# KELVO first on the PATH (```sh), analysed by KELVO as a beam file (```json), or run by the
# Python interpreter KELVO_DOC_PYTHON with the package of SOURCE/python and the library LIBRARY
# (```python; skipped when that variable is empty, as in a sanitizer build). Each runs in a
# scratch folder of its own under WORK, outside the checkout, and must exit 0: the C, C++, shell
# and JSON blocks name the beams of the clone's examples/ as from its root, so their folder links
# SOURCE/examples; a Python block's folder links nothing, so it runs from any folder. A ```text
# block right after `<!-- example: output -->` is what the run block before it prints: each of
# its lines must be a whole line of that output (standard output and standard error together).
# Every page named below must have at least one example of each language it is expected to show.
set -euo pipefail
source=$1 work=$2 library=$3 kelvo=$4 cc=$5 cxx=$6
shift 6
flags=("$@")
libdir=$(cd "$(dirname "$library")" && pwd)
kelvo=$(cd "$(dirname "$kelvo")" && pwd)/$(basename "$kelvo")
# The dlopen example loads the library by its soname.
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
include="$source/include"

rm -rf "$work"
mkdir -p "$work/blocks"

# Writes every marked block of a page to WORK/blocks/PAGE-N.LANG and lists "kind file line" in
# WORK/blocks/list, in page order. A marker that is not followed by a fence is an error.
extract() {
    local page=$1 name
    name=$(basename "$page" .md)
    awk -v out="$work/blocks" -v name="$name" -v page="$page" '
        function fail(message) { printf "%s:%d: %s\n", page, NR, message > "/dev/stderr"; bad = 1; exit 1 }
        pending != "" && inside == 0 {
            if ($0 ~ /^[ \t]*$/) next
            if ($0 !~ /^```[a-z]+[ \t]*$/) fail("a marked example must be a fenced block")
            lang = substr($0, 4); sub(/[ \t]+$/, "", lang)
            if (pending == "output" && lang != "text") fail("an output block is ```text")
            if (pending == "run" && lang != "c" && lang != "cpp" && lang != "sh" && lang != "json" &&
                lang != "python")
                fail("a runnable block is ```c, ```cpp, ```sh, ```json or ```python, not ```" lang)
            count++
            file = sprintf("%s/%s-%02d.%s", out, name, count, lang)
            printf "" > file
            printf "%s %s %s:%d\n", pending, file, page, NR >> (out "/list")
            inside = 1; pending = ""
            next
        }
        inside == 1 {
            if ($0 ~ /^```[ \t]*$/) { inside = 0; close(file); next }
            print >> file
            next
        }
        /^<!-- example: run -->[ \t]*$/ { pending = "run"; next }
        /^<!-- example: output -->[ \t]*$/ { pending = "output"; next }
        /^<!-- example:/ { fail("unknown marker (example: run or example: output)") }
        END { if (!bad && (pending != "" || inside)) { NR = NR; fail("a marked example is not closed") } }
    ' "$page"
}

pages=("$source/README.md" "$source"/docs/*.md)
: >"$work/blocks/list"
for page in "${pages[@]}"; do
    extract "$page"
done

# The pages that must show runnable examples, and the languages each must show.
require() {
    local page=$1 lang=$2
    grep -q "^run .*/$(basename "$page" .md)-[0-9]*\.$lang $source/$page:" "$work/blocks/list" ||
        { echo "$page has no runnable \`\`\`$lang example"; exit 1; }
}
require README.md c
require README.md cpp
require README.md sh
require docs/c-functions.md c
require docs/cpp-model.md cpp
require docs/command.md sh
require docs/beam-files.md json
if [ -n "${KELVO_DOC_PYTHON:-}" ]; then
    require docs/python.md python
fi

failures=0
last_output=""
last_where=""
last_skipped=0
run_block() {
    local file=$1 where=$2 dir exe status=0
    dir="$work/run-$(basename "$file")"
    mkdir -p "$dir"
    case "$file" in
        *.python) ;;
        *) ln -s "$source/examples" "$dir/examples" ;;
    esac
    last_output="$dir/output.txt"
    last_where=$where
    last_skipped=0
    case "$file" in
        *.c)
            exe="$dir/example"
            "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror "${flags[@]}" -I"$include" "$file" \
                -o "$exe" -L"$libdir" -lkelvo -ldl -Wl,-rpath,"$libdir" >"$last_output" 2>&1 &&
                (cd "$dir" && "$exe") >"$last_output" 2>&1 || status=$?
            ;;
        *.cpp)
            exe="$dir/example"
            "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror "${flags[@]}" -I"$include" \
                "$file" -o "$exe" -L"$libdir" -lkelvo -Wl,-rpath,"$libdir" >"$last_output" 2>&1 &&
                (cd "$dir" && "$exe") >"$last_output" 2>&1 || status=$?
            ;;
        *.json)
            cp "$file" "$dir/beam.json"
            (cd "$dir" && "$kelvo" analyse beam.json --format json -o report.json) \
                >"$last_output" 2>&1 || status=$?
            ;;
        *.sh)
            (cd "$dir" && PATH="$(dirname "$kelvo"):$PATH" bash -euo pipefail "$file") \
                >"$last_output" 2>&1 || status=$?
            ;;
        *.python)
            if [ -z "${KELVO_DOC_PYTHON:-}" ]; then
                echo "skipped $where (no KELVO_DOC_PYTHON)"
                last_skipped=1
                return
            fi
            (cd "$dir" && KELVO_LIBRARY="$libdir/$(basename "$library")" MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1 \
                PYTHONPATH="$source/python" "$KELVO_DOC_PYTHON" "$file") \
                >"$last_output" 2>&1 || status=$?
            ;;
    esac
    if [ "$status" -ne 0 ]; then
        echo "FAILED ($where, exit $status):"
        sed 's/^/    /' "$last_output"
        failures=$((failures + 1))
    else
        echo "ran $where"
    fi
}

check_output() {
    local file=$1 where=$2 line
    [ "$last_skipped" = 1 ] && return
    if [ -z "$last_output" ]; then
        echo "FAILED ($where): an output block with no run block before it"
        failures=$((failures + 1))
        return
    fi
    while IFS= read -r line || [ -n "$line" ]; do
        [ -z "$line" ] && continue
        if ! grep -qxF -- "$line" "$last_output"; then
            echo "FAILED ($where): the example of $last_where does not print"
            echo "    $line"
            echo "  it prints:"
            sed 's/^/    /' "$last_output"
            failures=$((failures + 1))
        fi
    done <"$file"
}

while read -r kind file where; do
    if [ "$kind" = run ]; then
        run_block "$file" "$where"
    else
        check_output "$file" "$where"
    fi
done <"$work/blocks/list"

if [ "$failures" -ne 0 ]; then
    echo "$failures documentation example(s) failed"
    exit 1
fi
echo "every documentation example ran as written"
