#!/usr/bin/env bash
# The control panel's figures, taken properly: a Release build in build-release/ with the benchmarks,
# then the full samples of BM_ControlPanelFigures, each figure beside its baseline from the same run
# and each goal reported as met or missed. Other benchmarks: scripts/bench.sh --benchmark_filter=<regex>.
# Pin it to quiet cores for steadier figures, e.g. `taskset -c 2,3 scripts/bench.sh`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --test
build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_BENCH=ON
cmake --build "$build" -j "${JOBS:-$(nproc)}"
filter=--benchmark_filter=BM_ControlPanelFigures
[ $# -gt 0 ] && filter=$1
ORVO_BENCH_FULL=1 "$build/bench/orvo_bench" "$filter"
