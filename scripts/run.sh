#!/usr/bin/env bash
# The main job: installs what the project needs, builds everything, and renders the built-in
# demo through the effect with the render tool. Each step prints a line or two; the full output
# is in the logs they name.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

output="$PWD/out/nevrin-demo.wav"
mkdir -p "$(dirname "$output")"
"${BUILD_DIR:-build}/tools/nevrin-render" "$output" --vell 75
echo "Rendered the demo at vell 75 (5 s of input and the 20 s tail): $output"
