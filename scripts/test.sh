#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests.
#   scripts/test.sh                    Debug build in build/, every test but the long runs, then a short run
#                                      of the benchmarks: a few minutes
#   scripts/test.sh --long             the long runs only (CTest label "long"), each with a limit of its own
#   scripts/test.sh --sanitize [--long]  the same, built with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/test.sh --tsan [--long]    the same, built with ThreadSanitizer in build-tsan/
#   scripts/test.sh --release          every test but the long runs, on the Release build users run, in
#                                      build-test-release/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=
tsan=
long=
release=
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    --tsan) tsan=1 ;;
    --long) long=1 ;;
    --release) release=1 ;;
    *)
      echo "usage: scripts/test.sh [--sanitize | --tsan | --release] [--long]" >&2
      exit 2
      ;;
  esac
done
if [ "$(printf %s "$sanitize$tsan$release" | wc -c)" -gt 1 ]; then
  echo "usage: scripts/test.sh [--sanitize | --tsan | --release] [--long]" >&2
  exit 2
fi

bash "$root/scripts/install-deps.sh" --test

build="$root/build"
flags=(-DCMAKE_BUILD_TYPE=Debug)
if [ -n "$sanitize" ]; then
  build="$root/build-sanitize"
  flags+=(-DORVO_SANITIZE=ON -DORVO_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # Not the table of suppressions used at each exit: the programs' own standard error is what the
  # tests of the programs read.
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
elif [ -n "$tsan" ]; then
  build="$root/build-tsan"
  flags+=(-DORVO_SANITIZE=thread -DORVO_BUILD_BENCH=OFF)
  # A report fails the program that made it (exit status 66 at its end) and so its test. Only the
  # reports the suppressions file names, each with its cause, are left out.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/scripts/tsan.supp:print_suppressions=0:second_deadlock_stack=1}
elif [ -n "$release" ]; then
  build="$root/build-test-release"
  flags=(-DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_BENCH=OFF)
fi
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" -j "$jobs"

# Every test carries its own TIMEOUT (the long runs one set from their own work); --timeout is the
# limit of a test that has none.
if [ -n "$long" ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -L long
  exit 0
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE long

if [ -z "$sanitize$tsan$release" ] && [ -x "$build/bench/orvo_bench" ]; then
  # A smoke run: the benchmarks must run; their figures are read by hand.
  "$build/bench/orvo_bench" --benchmark_min_time=0.01 > "$build/bench-smoke.txt"
  echo "benchmarks ran (figures in $build/bench-smoke.txt)"
fi
