#!/usr/bin/env bash
# Builds the processor's tests with clang and ThreadSanitizer into build-tsan/ and runs those in
# which host threads save and load states while the parameter moves and the message thread runs
# the parameter tree's timer. A race reported fails the script.
#
#   bash scripts/tsan.sh                      # what the test command runs
#   TSAN_FILTER='*' bash scripts/tsan.sh      # every processor test (about a minute)
set -euo pipefail
cd "$(dirname "$0")/.."

export BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
. scripts/steps.sh

CC=clang CXX=clang++ CMAKE_ARGS="-DNEVRIN_SANITIZE=thread" bash scripts/build.sh --target nevrin_processor_tests

step threads "running the processor's state tests under ThreadSanitizer" \
    "$BUILD_DIR/tests/nevrin_processor_tests" --gtest_brief=1 --gtest_filter="${TSAN_FILTER:-VellState.*}"
