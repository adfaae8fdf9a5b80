#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test, then the processor's
# tests and the fuzz targets in a sanitizer build and its state tests under ThreadSanitizer,
# quietly: each step prints a line or two and keeps its output in the log it names; the run ends
# with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh

bash scripts/setup.sh
bash scripts/build.sh

status=0
(cd "${BUILD_DIR:-build}" && step test "running the tests" ctest --output-on-failure -j "$(nproc)") || status=$?
bash scripts/fuzz.sh || status=$?
bash scripts/tsan.sh || status=$?
sed -n '/tests passed, /,$p' "$(stepLog test)"
exit "$status"
