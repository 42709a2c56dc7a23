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
