#!/usr/bin/env bash
# Draws the plug-in window as a host shows it: the built VST3 bundle opened in the framework's
# own VST3 host on a virtual X server, vell at 60 %, saved as a PNG. Run after scripts/build.sh.
#
#   bash scripts/editor_picture.sh [OUT.png] [WIDTH]
#
# OUT defaults to docs/editor.png (the README's picture), WIDTH to 520 (400 to 620; the
# height follows at 5:6).
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-docs/editor.png}")
mkdir -p "$(dirname "$out")"

NEVRIN_EDITOR_PICTURE="$out" NEVRIN_EDITOR_PICTURE_WIDTH="${2:-520}" \
    xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
    "${BUILD_DIR:-build}/tests/nevrin_plugin_hosts_tests" \
    --gtest_also_run_disabled_tests --gtest_filter='EditorPicture.*'

echo "$out"
