#!/usr/bin/env bash
# Builds the fuzz targets and the processor's tests with clang, the address and undefined-
# behaviour sanitizers and the fuzzer's coverage into build-fuzz/, runs those tests, then runs
# each fuzz target for a fixed, seeded number of inputs from its seed corpus in fuzz/corpus.
#
#   bash scripts/fuzz.sh                                 # what the test command runs
#   FUZZ_RUNS=-1 FUZZ_SECONDS=3600 bash scripts/fuzz.sh  # an hour each, new inputs kept
#
# FUZZ_RUNS is the number of inputs per target (-1: no limit), FUZZ_SECONDS a time limit per
# target (0: none). A finding is written to build-fuzz/findings/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

export BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
. scripts/steps.sh

runs=${FUZZ_RUNS:-30000}
seconds=${FUZZ_SECONDS:-0}

CC=clang CXX=clang++ CMAKE_ARGS="-DNEVRIN_FUZZ=ON" bash scripts/build.sh --target nevrin_fuzzers nevrin_processor_tests

step sanitized "running the processor's tests with the sanitizers" \
    "$BUILD_DIR/tests/nevrin_processor_tests" --gtest_brief=1

findings="$PWD/$BUILD_DIR/findings"
mkdir -p "$findings"

for corpus in fuzz/corpus/*/; do
    name=$(basename "$corpus")
    # New inputs go to a scratch folder; the seed corpus in the repository stays as it is.
    scratch="$PWD/$BUILD_DIR/corpus/$name"
    mkdir -p "$scratch"
    step "fuzz-$name" "fuzzing $name, $runs inputs" \
        "$BUILD_DIR/fuzz/nevrin_${name}_fuzzer" -runs="$runs" -seed=1 -max_total_time="$seconds" \
        -artifact_prefix="$findings/$name-" -print_final_stats=1 "$scratch" "$corpus"
done
