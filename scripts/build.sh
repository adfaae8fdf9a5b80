#!/usr/bin/env bash
# Configures and builds the project into build/ (Release unless BUILD_TYPE says otherwise).
# Extra arguments go to cmake --build, for instance --target nevrin_tests.
set -euo pipefail
cd "$(dirname "$0")/.."

buildDir=${BUILD_DIR:-build}

# ccache, where installed, shares the JUCE objects between build folders and checkouts.
launcher=""
if command -v ccache > /dev/null; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi

# The build runs the plug-in once to write its LV2 metadata. In sanitizer builds that run's leak
# report (of libraries the plug-in loads) would fail the link; the tests check leaks instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

cmake -S . -B "$buildDir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" $launcher ${CMAKE_ARGS:-} > /dev/null
cmake --build "$buildDir" "$@"
