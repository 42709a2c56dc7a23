# Shared helpers of the project's scripts (sourced, not run).

# need_packages PKG...: installs the Debian packages that are missing, through apt-get when run
# as root; otherwise names them and fails.
need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "Installing Debian packages: ${missing[*]}"
        if [ -z "${KELVO_APT_UPDATED:-}" ]; then
            apt-get update -qq || return 1
            export KELVO_APT_UPDATED=1
        fi
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null || return 1
    else
        echo "Missing Debian packages: ${missing[*]} (run as root, or install them)" >&2
        return 1
    fi
}

jobs_count() {
    nproc 2>/dev/null || echo 2
}

# need_foreign_architecture ARCH: lets dpkg install packages of another architecture (i386 for
# the 32-bit Wine), refreshing the package lists when the architecture is new; as root only.
need_foreign_architecture() {
    local arch="$1"
    if [ "$(dpkg --print-architecture)" = "$arch" ] ||
        dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null; then
        return 0
    fi
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "Adding the Debian architecture $arch"
        dpkg --add-architecture "$arch" || return 1
        apt-get update -qq || return 1
        export KELVO_APT_UPDATED=1
    else
        echo "Debian architecture $arch is not enabled (run as root, or dpkg --add-architecture" \
            "$arch)" >&2
        return 1
    fi
}

# The Debian packages that configuring the whole tree needs (the library, the kelvo command with
# its reports and diagrams), and those that its tests and benchmarks add.
kelvo_configure_packages=(cmake make g++ pkg-config nlohmann-json3-dev libcli11-dev libfmt-dev
    libcairo2-dev)
# dpkg-dev (dpkg-shlibdeps) and file: the Debian package of the install test finds its
# dependencies from the binaries. python3-jsonschema: the check of the beam-file schema
# (tests/beamfile), under Debian's python3.
kelvo_test_packages=(libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev file python3
    python3-jsonschema)

# release_build [--configure-only | TARGET...]: configures the release build
# (build/release$KELVO_BUILD_SUFFIX, tests included) and builds the targets named, or all of it;
# for the stages that read that build, so that each of them also runs alone. When the release
# stage ran before, this only checks that the build is current.
release_build() {
    need_packages "${kelvo_configure_packages[@]}" "${kelvo_test_packages[@]}" || return 1
    cmake --preset release >/dev/null || return 1
    [ "${1:-}" = "--configure-only" ] && return 0
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build --preset release "${targets[@]}" >/dev/null
}
