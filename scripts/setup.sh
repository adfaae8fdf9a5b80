#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need, quietly: apt's output
# goes to a log file. Safe to run again: only missing packages are installed.
set -euo pipefail
. "$(dirname "$0")/steps.sh"

packages=(
    # toolchain
    g++ cmake ninja-build pkgconf
    # framework and libraries
    juce-modules-source libwebp-dev libflac-dev libegl-dev
    # expat: the saved state's XML, read with a parser made for untrusted input
    libexpat1-dev
    # libpng, which decodes the artwork's PNG files
    libpng-dev
    # the render tool's audio files
    libsndfile1-dev
    # libGL: OpenGL 1.1 and glXGetProcAddress, through which JUCE loads the renderer's OpenGL
    libgl-dev
    # tests and benchmarks; sox reads the render tool's files as users' tools do; clang and its
    # runtimes for the fuzz targets
    libgtest-dev libbenchmark-dev sox clang libclang-rt-14-dev
    # headless OpenGL (Mesa's EGL and software driver) and fonts for painting tests
    libegl-mesa0 libgl1-mesa-dri fonts-dejavu-core
    # hosts and display for the plug-in tests; Xlib, through which they see the plug-in's window
    xvfb xauth lilv-utils libx11-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# apt's status lines (APT::Status-Fd) carry the percentage installed.
installPackages() {
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends -o APT::Status-Fd=1 "${missing[@]}"
}

step setup "installing ${#missing[@]} Debian packages: ${missing[*]}" installPackages
