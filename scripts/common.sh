# Shared by the set-up scripts: Debian packages, ccache and the build folder.
# shellcheck shell=bash

ZELVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZELVO_BUILD="${ZELVO_BUILD:-$ZELVO_ROOT/build}"

ZELVO_PACKAGES=(
    cmake make g++ pkg-config ccache
    juce-modules-source lv2-dev libjack-jackd2-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth xdotool x11-apps netpbm
    libfontconfig-dev fonts-dejavu-core fonts-noto-cjk
)

zelvo_install_packages() {
    local missing=()
    local p
    for p in "${ZELVO_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

zelvo_configure() {
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ZELVO_ROOT}"
    export CCACHE_NOHASHDIR=1
    cmake -S "$ZELVO_ROOT" -B "$ZELVO_BUILD" -DCMAKE_BUILD_TYPE=Release "$@"
}

# ZELVO_JOBS, or every core.
zelvo_jobs() {
    if [ -n "${ZELVO_JOBS:-}" ]; then
        echo "$ZELVO_JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}
