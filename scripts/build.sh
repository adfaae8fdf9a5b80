#!/usr/bin/env bash
# Configures and builds the project into build/ (Release unless BUILD_TYPE says otherwise).
# Extra arguments go to cmake --build, for instance --target nevrin_tests.
set -euo pipefail
cd "$(dirname "$0")/.."

buildDir=${BUILD_DIR:-build}
cmake -S . -B "$buildDir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-} > /dev/null
cmake --build "$buildDir" "$@"
