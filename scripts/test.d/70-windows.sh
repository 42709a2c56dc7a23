#!/usr/bin/env bash
# stage: the 32-bit Windows DLLs cross-built with MinGW-w64, their hosts run under Wine
#
# The 32-bit Windows libraries: cross-builds Kelvo.dll, KelvoModel.dll and their test hosts with
# MinGW-w64, checks the export tables and the imports, shows that a wrong byte count fails the
# link, runs the hosts under Wine in a fresh prefix, and compares the values they print bit for
# bit with the same hosts built natively against the Linux library. Installs the cross compiler and the 32-bit Wine when run as
# root; without Wine this stage fails, it never skips.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh

fail() {
    echo "FAIL (windows): $*" >&2
    exit 1
}

suffix="${KELVO_BUILD_SUFFIX:-}"
build="build/windows${suffix}"
native="build/windows-linux${suffix}"

echo "-- packages: MinGW-w64 (i686) and the 32-bit Wine"
# The native library below is the release build's, which configures the whole tree.
need_packages "${kelvo_configure_packages[@]}" gcc g++-mingw-w64-i686-win32 ||
    fail "the 32-bit MinGW-w64 compiler or the packages of the native build could not be installed"
wine_packages() {
    need_foreign_architecture i386 && need_packages wine wine32:i386
}
if ! wine_packages; then
    # The lists may predate the i386 architecture: refresh them once and try again.
    unset KELVO_APT_UPDATED
    wine_packages || fail "Wine for 32-bit Windows programs (wine, wine32:i386) could not be" \
        "installed from the Debian archive; the Windows host cannot run"
fi
command -v wine >/dev/null || fail "no wine command after installing wine"

echo "-- cross build ($build)"
scripts/windows-build
dll="$build/Kelvo.dll"
host="$build/kelvo_host.exe"
[ -f "$dll" ] && [ -f "$host" ] || fail "the cross build left no $dll or $host"

model_dll="$build/KelvoModel.dll"
model_host="$build/kelvo_model_host.exe"
[ -f "$model_dll" ] && [ -f "$model_host" ] || fail "the cross build left no $model_dll or $model_host"

echo "-- export tables"
windows/check-exports.sh "$dll" boundary/exports.txt
windows/check-exports.sh "$model_dll" model/exports.txt KelvoModel.dll

echo "-- a wrong byte count fails the link"
bad_def="$build/wrong-byte-count.def"
sed 's/^  _MATINV@16 = MATINV@16$/  _MATINV@16 = MATINV@12/' "$build/Kelvo.def" >"$bad_def"
grep -q "MATINV@12" "$bad_def" || fail "no MATINV entry in $build/Kelvo.def to alter"
link_with() {
    i686-w64-mingw32-g++-win32 -shared -o "$build/link-check.dll" \
        -Wl,--whole-archive "$build/libkelvo_core.a" -Wl,--no-whole-archive "$1" \
        -Wl,--disable-stdcall-fixup -static-libgcc -static-libstdc++ -static
}
link_with "$build/Kelvo.def" >"$build/link-check.log" 2>&1 ||
    fail "the control link with the generated definitions failed: $(cat "$build/link-check.log")"
if link_with "$bad_def" >"$build/link-check.log" 2>&1; then
    fail "a definition file claiming MATINV@12 linked"
fi
echo "refused as it should be: $(grep -m1 "MATINV@12" "$build/link-check.log")"
bad_model_def="$build/wrong-model-byte-count.def"
sed 's/^  _kelvo_analyse@4 = kelvo_analyse@4$/  _kelvo_analyse@4 = kelvo_analyse@8/' \
    "$build/KelvoModel.def" >"$bad_model_def"
grep -q "kelvo_analyse@8" "$bad_model_def" || fail "no kelvo_analyse entry in KelvoModel.def"
link_with "$build/KelvoModel.def" >"$build/link-check.log" 2>&1 ||
    fail "the control link of KelvoModel.dll failed: $(cat "$build/link-check.log")"
if link_with "$bad_model_def" >"$build/link-check.log" 2>&1; then
    fail "a definition file claiming kelvo_analyse@8 linked"
fi
echo "refused as it should be: $(grep -m1 "kelvo_analyse@8" "$build/link-check.log")"
rm -f "$build/link-check.dll"

echo "-- the host under Wine"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-wine.XXXXXX")
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
# run_host NAME: runs NAME.exe beside its DLL under Wine and judges it by its closing line.
# Output into a file, not a pipe: Wine keeps a pipe open for a while after the program exits.
# Wine's exit code proves nothing (a Wine without 32-bit support runs nothing and exits 0).
run_host() {
    local name="$1"
    (
        cd "$build"
        env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
            timeout 300 wine "$name.exe" "${@:2}" </dev/null >"$name.out" 2>"$name.err"
    ) || echo "(wine exited with status $?)"
    tr -d '\r' <"$build/$name.out" >"$build/$name.out.txt"
    grep '^FAIL' "$build/$name.out.txt" || true
    grep -E '^ok   .*(removes|negative control|ECX)' "$build/$name.out.txt" || true
    local closing
    closing=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$build/$name.out.txt" | tail -n 1 || true)
    if [ -z "$closing" ]; then
        cat "$build/$name.err" >&2
        fail "$name printed no closing line under Wine (is wine32:i386 installed?)"
    fi
    echo "Windows $name: $closing"
    case "$closing" in
    0\ passed*) fail "$name ran no check" ;;
    *", 0 failed") ;;
    *) fail "$name failed: $closing (full output in $build/$name.out.txt)" ;;
    esac
}
run_host kelvo_host
run_host kelvo_model_host KelvoModel.dll
windows_out="$build/kelvo_host.out"

echo "-- the same hosts on Linux, bit for bit"
# Against the release build's library (built here when the release stage has not run).
release_build kelvo
release="build/release${suffix}"
mkdir -p "$native"
host_flags=(-O2 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror -ffp-contract=off -Iinclude)
gcc -std=c11 "${host_flags[@]}" windows/host/kelvo_host.c -o "$native/kelvo_host" -ldl
gcc -std=c99 -pedantic-errors "${host_flags[@]}" tests/abi/host_model.c \
    -o "$native/kelvo_model_host" -ldl
# Compare label and bit pattern of every printed value (the decimal form is for reading).
values() { grep '^value ' "$1" | sed 's/ [^ ]*$//'; }
for name in kelvo_host kelvo_model_host; do
    linux_out="$native/$name.out"
    "$native/$name" "$release/libkelvo.so" >"$linux_out" ||
        fail "the Linux build of $name failed: $(tail -n 1 "$linux_out")"
    echo "Linux $name: $(tail -n 1 "$linux_out")"
    if ! diff <(values "$linux_out") <(values "$build/$name.out.txt") >"$build/$name.bits.diff"
    then
        cat "$build/$name.bits.diff"
        fail "the Windows and Linux builds of $name print different bits (< Linux, > Windows)"
    fi
    count=$(values "$linux_out" | wc -l)
    [ "$count" -gt 0 ] || fail "$name printed no values to compare"
    echo "$name: $count values equal to the last bit on Windows (Wine) and Linux"
done
