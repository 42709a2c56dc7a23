#!/usr/bin/env bash
# install_test.sh BUILD CONSUMER WORK CXX: installs the build tree BUILD under WORK/prefix, checks
# the installed files, runs the installed command without help from the loader's environment
# (also once the tree is moved), builds the consumer project with find_package(Kelvo) and with
# pkg-config, runs both, and makes the Debian package with CPack and checks its dependencies,
# copyright file and ldconfig calls.
set -euo pipefail
build=$1 consumer=$2 work=$3 cxx=$4
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in include/kelvo/kelvo.h include/kelvo/kelvo.hpp include/kelvo/kelvo_model.h bin/kelvo; do
    [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# Nothing but the public headers, the libraries, the command, the CMake package, the pkg-config
# file, the documentation with its examples and the Python package: no internal header reaches
# a consumer's include path.
unexpected=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' |
    grep -Ev '^(include/kelvo/[^/]+\.h(pp)?|lib[^/]*/libkelvo[^/]*|lib[^/]*/cmake/Kelvo/[^/]+\.cmake|lib[^/]*/pkgconfig/kelvo\.pc|bin/kelvo|share/doc/kelvo/(README\.md|copyright|docs/[^/]+\.(md|png)|examples/([^/]+/)?[^/]+\.json)|lib/python3/dist-packages/kelvo/([a-z_]+\.py|libkelvo\.so))$' || true)
[ -z "$unexpected" ] || { echo "installed beyond the public set:"; echo "$unexpected"; exit 1; }
library=$(find "$prefix" -name 'libkelvo.so.1.*' -type f | head -n 1)
[ -n "$library" ] || { echo "libkelvo.so.1.* not installed"; exit 1; }
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libkelvo.so.1" ] || { echo "soname is '$soname', not libkelvo.so.1"; exit 1; }
libdir=$(dirname "$library")
[ -L "$libdir/libkelvo.so" ] && [ -L "$libdir/libkelvo.so.1" ] ||
    { echo "missing libkelvo.so or libkelvo.so.1 link"; exit 1; }

echo "== the installed command"
# It finds its library from its own place: a RUNPATH relative to $ORIGIN, no LD_LIBRARY_PATH.
runpath=$(readelf -d "$prefix/bin/kelvo" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case "$runpath" in
    '$ORIGIN/'*) ;;
    *) echo "bin/kelvo has RUNPATH '$runpath', not one relative to \$ORIGIN"; exit 1 ;;
esac
run_installed() { # PREFIX: the command of that tree analyses an example of its documentation
    local root=$1 resolved
    resolved=$(env -u LD_LIBRARY_PATH ldd "$root/bin/kelvo" | sed -n 's/.*libkelvo\.so\.1 => \([^ ]*\).*/\1/p')
    [ "$(readlink -f "$resolved")" = "$(readlink -f "$root/${library#"$prefix/"}")" ] ||
        { echo "$root/bin/kelvo loads libkelvo.so.1 from '$resolved'"; exit 1; }
    env -u LD_LIBRARY_PATH "$root/bin/kelvo" analyse "$root/share/doc/kelvo/examples/bridge_deck.json" \
        --format csv -o "$work/deck.csv"
    grep -q '^support,1,6,' "$work/deck.csv" || { echo "no report from $root/bin/kelvo"; exit 1; }
    env -u LD_LIBRARY_PATH "$root/bin/kelvo" --help | grep -qF "Documentation and examples: $root/share/doc/kelvo" ||
        { echo "kelvo --help does not name $root/share/doc/kelvo"; exit 1; }
}
run_installed "$prefix"
mv "$prefix" "$work/moved"
run_installed "$work/moved"
mv "$work/moved" "$prefix"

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
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || { echo "cpack made no .deb"; exit 1; }
contents=$(dpkg-deb -c "$deb")
python_dir=./usr/lib/python3/dist-packages/kelvo
for file in ./usr/include/kelvo/kelvo.hpp ./usr/include/kelvo/kelvo_model.h ./usr/bin/kelvo \
    Kelvo/KelvoConfig.cmake pkgconfig/kelvo.pc libkelvo.so.1 ./usr/share/doc/kelvo/copyright \
    "$python_dir/libkelvo.so" "$python_dir/analysis.py"; do
    grep -q -- "$file" <<<"$contents" || { echo "$(basename "$deb") lacks $file"; exit 1; }
done
# The dependencies are found from the binaries, not written by hand: the C and C++ runtimes and
# cairo, each with a version (fmt is compiled in, header-only, and is none).
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" != *libfmt* ]] || { echo "$(basename "$deb") depends on fmt: $depends"; exit 1; }
for dependency in libc6 libstdc++6 libcairo2 libgcc-s1; do
    [[ ", $depends" == *", $dependency (>= "* ]] ||
        { echo "$(basename "$deb") does not depend on a version of $dependency: $depends"; exit 1; }
done
# The package declares its library, and dpkg runs ldconfig after installing or removing it.
control="$work/control"
dpkg-deb -e "$deb" "$control"
grep -q '^libkelvo 1 kelvo' "$control/shlibs" || { echo "no shlibs entry for libkelvo.so.1"; exit 1; }
for script in postinst postrm; do
    grep -q ldconfig "$control/$script" 2>/dev/null || { echo "$script does not run ldconfig"; exit 1; }
done
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Package Version | tr '\n' ' ')depends on $depends"
