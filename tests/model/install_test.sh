#!/usr/bin/env bash
# install_test.sh BUILD CONSUMER WORK CXX: installs the build tree BUILD under WORK/prefix, checks
# the installed files, builds the consumer project with find_package(Kelvo) and with pkg-config,
# runs both, and makes the Debian package with CPack.
set -euo pipefail
build=$1 consumer=$2 work=$3 cxx=$4
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in include/kelvo/kelvo.h include/kelvo/kelvo.hpp bin/kelvo; do
    [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# Nothing but the public headers, the libraries, the command, the CMake package and the
# pkg-config file: no internal header reaches a consumer's include path.
unexpected=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' |
    grep -Ev '^(include/kelvo/[^/]+\.h(pp)?|lib[^/]*/libkelvo[^/]*|lib[^/]*/cmake/Kelvo/[^/]+\.cmake|lib[^/]*/pkgconfig/kelvo\.pc|bin/kelvo)$' || true)
[ -z "$unexpected" ] || { echo "installed beyond the public set:"; echo "$unexpected"; exit 1; }
library=$(find "$prefix" -name 'libkelvo.so.1.*' -type f | head -n 1)
[ -n "$library" ] || { echo "libkelvo.so.1.* not installed"; exit 1; }
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libkelvo.so.1" ] || { echo "soname is '$soname', not libkelvo.so.1"; exit 1; }
libdir=$(dirname "$library")
[ -L "$libdir/libkelvo.so" ] && [ -L "$libdir/libkelvo.so.1" ] ||
    { echo "missing libkelvo.so or libkelvo.so.1 link"; exit 1; }

echo "== find_package(Kelvo)"
cmake -S "$consumer" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
"$work/with-cmake/consumer"

echo "== pkg-config kelvo"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
"$cxx" -std=c++20 "$consumer/consumer.cpp" -o "$work/with-pkg-config" \
    $(pkg-config --cflags --libs kelvo)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir kelvo)" "$work/with-pkg-config"

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || { echo "cpack made no .deb"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for file in ./usr/include/kelvo/kelvo.hpp ./usr/bin/kelvo Kelvo/KelvoConfig.cmake pkgconfig/kelvo.pc \
    libkelvo.so.1; do
    grep -q -- "$file" <<<"$contents" || { echo "$(basename "$deb") lacks $file"; exit 1; }
done
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')"
