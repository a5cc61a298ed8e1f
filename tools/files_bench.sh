#!/usr/bin/env bash
# Times reads and saves of the high-score file where the system's lists hold
# 2,000 groups and 35 users, then 100,000 (tests/bench/files_bench.cpp), built
# for speed, beside the same program built against an earlier commit's
# files code. Root only: the lists are generated and bind-mounted in a mount
# namespace of the program's own; the system's files are never touched.
#   tools/files_bench.sh [BASE [N]]   BASE: the commit to compare with (1c36681);
#                                     N saves and N reads of each set-up (300)
#   TAVRI_FILES_BENCH_DIR  build folder (build-files-bench)
#   TAVRI_JOBS             parallel build jobs (all processors)
# It prints figures; it judges nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-1c36681}
runs=${2:-300}
work=${TAVRI_FILES_BENCH_DIR:-$root/build-files-bench}
jobs=${TAVRI_JOBS:-$(nproc)}

if [[ $(id -u) != 0 ]]; then
    echo "files_bench: needs root" >&2
    exit 1
fi
"$root/tools/deps.sh" --check || exit 1

mkdir -p "$work"
cmake -S "$root" -B "$work/now" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$work/now" --target tavri_files_bench -j "$jobs" >/dev/null
commit=$(git -C "$root" rev-parse --verify "$base^{commit}")
# Built again when the program changes.
program=$(sha1sum "$root/tests/bench/files_bench.cpp" | cut -c1-12)
before=$work/base-$commit-$program/tavri_files_bench
if [[ ! -x $before ]]; then
    # The earlier tree as it was, with this program and a target for it.
    src=$(mktemp -d)
    trap 'rm -rf "$src"' EXIT
    git -C "$root" archive "$commit" | tar -x -C "$src"
    cp "$root/tests/bench/files_bench.cpp" "$src/files_bench.cpp"
    printf '\nadd_executable(tavri_files_bench files_bench.cpp)\ntarget_link_libraries(tavri_files_bench PRIVATE tavri_core)\n' \
        >>"$src/CMakeLists.txt"
    cmake -S "$src" -B "$work/base-$commit-$program" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$work/base-$commit-$program" --target tavri_files_bench -j "$jobs" >/dev/null
fi

echo "== $base"
"$before" "$runs"
echo "== $(git -C "$root" rev-parse --short HEAD) and the working tree"
"$work/now/tests/tavri_files_bench" "$runs"
