#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# headless unit tests and the real-window tests, each on an X server of its own.
#   TAVRI_BUILD_DIR     build folder (build-tests)
#   TAVRI_CMAKE_FLAGS   extra configure flags, e.g. -DTAVRI_SANITIZE=ON
#   TAVRI_CTEST_FLAGS   extra ctest flags, e.g. -L unit
#   TAVRI_JOBS          parallel jobs (all processors)
#   TAVRI_TARGETS       build only these targets, e.g. "tavri_tests tavri_rules_tests"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRI_BUILD_DIR:-$root/build-tests}
jobs=${TAVRI_JOBS:-$(nproc)}

"$root/tools/deps.sh" --tests
# shellcheck disable=SC2086 # the flag lists are meant to split
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON ${TAVRI_CMAKE_FLAGS:-} >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" ${TAVRI_TARGETS:+--target $TAVRI_TARGETS}
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j "$jobs" ${TAVRI_CTEST_FLAGS:-}
