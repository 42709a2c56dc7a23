#!/usr/bin/env bash
# check-exports.sh DLL EXPORTS_LIST [MODULE]: checks the export table of a 32-bit Windows library
# with objdump. It must hold exactly the names of the list (`_NAME@BYTES` for a function, the
# MSVC symbol for a member function) and no other, under the module name MODULE (Kelvo.dll when
# not given), and the library must import from system DLLs only (no compiler runtime DLL beside
# it).
set -euo pipefail
dll="$1"
list="$2"
expected_module="${3:-Kelvo.dll}"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"

headers=$("$objdump" -p "$dll")
failed=0

expected=$(awk '!/^#/ && NF { print (NF >= 4 ? $4 : "_" $1 "@" $2) }' "$list" | LC_ALL=C sort)
actual=$(printf '%s\n' "$headers" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort)
echo "exports: $(printf '%s\n' "$actual" | grep -c .) names, $(printf '%s\n' "$expected" |
    grep -c .) expected"
if [ "$actual" != "$expected" ]; then
    echo "FAIL the export table differs from $list (< expected, > exported):"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
    failed=1
fi

module=$(printf '%s\n' "$headers" | awk '/^Name[[:space:]]/ && !seen++ { print $NF }')
if [ "$module" != "$expected_module" ]; then
    echo "FAIL the export directory names the module '$module', not $expected_module"
    failed=1
fi

imports=$(printf '%s\n' "$headers" | awk '/DLL Name:/ { print $3 }')
echo "imports: $(echo $imports)"
while read -r name; do
    [ -n "$name" ] || continue
    case "${name,,}" in
    kernel32.dll | msvcrt.dll | api-ms-win-*.dll) ;;
    *)
        echo "FAIL imports $name, which is not a system DLL"
        failed=1
        ;;
    esac
done <<<"$imports"

if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "export table and imports as expected"
