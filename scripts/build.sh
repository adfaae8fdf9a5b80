#!/usr/bin/env bash
# Configures and builds the project into build/ (Release unless BUILD_TYPE says otherwise),
# quietly: the output goes to build/logs/build.log, and the project's own warnings, if any, are
# shown. Extra arguments go to cmake --build, for instance --target nevrin_tests.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh

buildDir=${BUILD_DIR:-build}
buildType=${BUILD_TYPE:-Release}

# ccache, where installed, shares the JUCE objects between build folders and checkouts.
launcher=""
if command -v ccache > /dev/null; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi

# The build runs the plug-in once to write its LV2 metadata. In sanitizer builds that run's leak
# report (of libraries the plug-in loads) would fail the link; the tests check leaks instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

configureAndBuild() {
    cmake -S . -B "$buildDir" -G Ninja -DCMAKE_BUILD_TYPE="$buildType" $launcher ${CMAKE_ARGS:-}
    cmake --build "$buildDir" "$@"
}

step build "configuring and building $buildDir/ ($buildType)" configureAndBuild "$@"

# The framework's warnings are off, so any warning here is the project's own.
if grep -q 'warning:' "$(stepLog build)"; then
    echo "build: warnings in the project's code:"
    grep 'warning:' "$(stepLog build)" | sort -u | head -n 20
fi
