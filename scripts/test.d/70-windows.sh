#!/usr/bin/env bash
# The 32-bit Windows library: cross-builds Kelvo.dll and its test host with MinGW-w64, checks the
# export table and the imports, shows that a wrong byte count fails the link, runs the host under
# Wine in a fresh prefix, and compares the values it prints bit for bit with the same host built
# natively against the Linux library. Installs the cross compiler and the 32-bit Wine when run as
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
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(jobs_count)}"

echo "-- packages: MinGW-w64 (i686) and the 32-bit Wine"
# The native build of the host's library below configures the whole tree.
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

echo "-- export table"
windows/check-exports.sh "$dll" boundary/exports.txt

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
rm -f "$build/link-check.dll"

echo "-- the host under Wine"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-wine.XXXXXX")
cleanup() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
windows_out="$build/kelvo_host.out"
# Output into a file, not a pipe: Wine keeps a pipe open for a while after the program exits.
# Wine's exit code proves nothing (a Wine without 32-bit support runs nothing and exits 0), so
# the host is judged by its own closing line.
(
    cd "$build"
    env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        timeout 300 wine kelvo_host.exe </dev/null >kelvo_host.out 2>kelvo_host.err
) || echo "(wine exited with status $?)"
tr -d '\r' <"$windows_out" >"$windows_out.txt"
grep '^FAIL' "$windows_out.txt" || true
grep -E '^ok   .*(removes|negative control|ECX)' "$windows_out.txt" || true
closing=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$windows_out.txt" | tail -n 1 || true)
if [ -z "$closing" ]; then
    cat "$build/kelvo_host.err" >&2
    fail "the host printed no closing line under Wine (is wine32:i386 installed?)"
fi
echo "Windows host: $closing"
case "$closing" in
0\ passed*) fail "the Windows host ran no check" ;;
*", 0 failed") ;;
*) fail "the Windows host failed: $closing (full output in $windows_out.txt)" ;;
esac

echo "-- the same host on Linux, bit for bit"
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF \
    -DKELVO_WERROR="${KELVO_WERROR:-OFF}" >/dev/null
cmake --build "$native" --target kelvo -j "$jobs" >/dev/null
gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror -ffp-contract=off \
    -Iinclude windows/host/kelvo_host.c -o "$native/kelvo_host" -ldl
linux_out="$native/kelvo_host.out"
"$native/kelvo_host" "$native/libkelvo.so" >"$linux_out" ||
    fail "the Linux build of the host failed: $(tail -n 1 "$linux_out")"
echo "Linux host: $(tail -n 1 "$linux_out")"
# Compare label and bit pattern of every printed value (the decimal form is for reading).
values() { grep '^value ' "$1" | sed 's/ [^ ]*$//'; }
if ! diff <(values "$linux_out") <(values "$windows_out.txt") >"$build/bits.diff"; then
    cat "$build/bits.diff"
    fail "the Windows and Linux builds print different bits (< Linux, > Windows)"
fi
count=$(values "$linux_out" | wc -l)
[ "$count" -gt 0 ] || fail "the host printed no values to compare"
echo "$count values equal to the last bit on Windows (Wine) and Linux"
