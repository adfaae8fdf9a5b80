#!/usr/bin/env bash
# Installs what the project needs and builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
