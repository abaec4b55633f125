#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh             Debug build in build/, all tests, then a short run of the benchmarks
#   scripts/test.sh --sanitize  the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}

bash "$root/scripts/install-deps.sh"

build="$root/build"
flags=(-DCMAKE_BUILD_TYPE=Debug)
if [ "$mode" = "--sanitize" ]; then
  build="$root/build-sanitize"
  flags+=(-DORVO_SANITIZE=ON -DORVO_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}
fi
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300

if [ "$mode" != "--sanitize" ] && [ -x "$build/bench/orvo_bench" ]; then
  # A smoke run: the benchmarks must run; their figures are read by hand.
  "$build/bench/orvo_bench" --benchmark_min_time=0.01 > "$build/bench-smoke.txt"
  echo "benchmarks ran (figures in $build/bench-smoke.txt)"
fi
