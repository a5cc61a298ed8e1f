#!/usr/bin/env bash
# Builds the benchmark for speed in its own folder and runs it: N whole
# computer solitaire games (20000 by default), headless, with their figures.
#   tools/bench.sh [N [SEED]]
#   TAVRI_BENCH_DIR   build folder (build-bench)
#   TAVRI_JOBS        parallel build jobs (all processors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRI_BENCH_DIR:-$root/build-bench}
jobs=${TAVRI_JOBS:-$(nproc)}

"$root/tools/deps.sh" --tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$jobs" --target tavri_bench
exec "$build/tests/tavri_bench" "$@"
