#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test, then the processor's
# tests and the fuzz targets in a sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j "$(nproc)")
bash scripts/fuzz.sh
