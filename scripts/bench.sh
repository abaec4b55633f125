#!/usr/bin/env bash
# The control panel's figures, taken properly from a Release build with the benchmarks in
# build-release/: each figure beside its baseline from the same run, each goal met or missed.
#
#   scripts/bench.sh [--cpus <list>]
#       the full samples of BM_ControlPanelFigures (about five minutes after the build)
#   scripts/bench.sh [--cpus <list>] --compare <rev>
#       the program before and after side by side: <rev> is built in Release (only the program) from
#       `git archive` in build-compare/<hash>/, this tree in build-release/. The harness is this
#       tree's orvo_bench; it runs the program of each build (--demo on the simulated interface) and
#       this tree's bare 40 ms waker by turns and prints start, memory and idle of both builds beside
#       each other with after/before and each goal's verdict per build, then this tree's clicks
#       (about eight minutes after the builds)
#   scripts/bench.sh [--cpus <list>] --benchmark_filter=<regex> ...
#       other benchmarks: every other argument goes to orvo_bench as it is (not with --compare)
#
#   --cpus <list>   pins the benchmark and everything it starts to these cores (taskset -c), e.g.
#                   --cpus 2,3; quiet cores give steadier figures. Also BENCH_CPUS=<list>.
#
# Environment: JOBS (build jobs, default all cores); ORVO_BENCH_IDLE_WINDOWS and
# ORVO_BENCH_IDLE_SECONDS (idle windows per figure and their length, default 6 of 10 s), e.g. 2 and
# 1 for a dry run of the mechanics; ORVO_BENCH_SEED (the clicks' random pauses, default 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/bench.sh [--cpus <list>] [--compare <rev>] [orvo_bench options]" >&2
  exit 2
}

cpus=${BENCH_CPUS:-}
compare=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus)
      [ $# -ge 2 ] || usage
      cpus=$2
      shift 2
      ;;
    --compare)
      [ $# -ge 2 ] || usage
      compare=$2
      shift 2
      ;;
    *)
      args+=("$1")
      shift
      ;;
  esac
done
if [ -n "$compare" ] && [ ${#args[@]} -gt 0 ]; then
  usage
fi
[ ${#args[@]} -gt 0 ] || args=(--benchmark_filter=BM_ControlPanelFigures)

bash "$root/scripts/install-deps.sh" --test
jobs=${JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# configure_and_build <source> <build> <target>
configure_and_build() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_BENCH=ON \
    -DORVO_BUILD_TESTS=ON "${launcher[@]}"
  cmake --build "$2" -j "$jobs" --target "$3"
}

# The program of a build: the executable of the bundle in <build>/app/, named as the bundle.
program_of() {
  local bundle
  for bundle in "$1"/app/*.app; do
    local name
    name=$(basename "$bundle" .app)
    if [ -x "$bundle/Contents/MacOS/$name" ]; then
      echo "$bundle/Contents/MacOS/$name"
      return 0
    fi
  done
  echo "bench: no program in $1/app/" >&2
  return 1
}

before=
if [ -n "$compare" ]; then
  rev=$(git -C "$root" rev-parse --verify "$compare^{commit}")
  base="$root/build-compare/$(git -C "$root" rev-parse --short=12 "$rev")"
  if [ ! -d "$base/src" ]; then
    rm -rf "$base/src.part"
    mkdir -p "$base/src.part"
    git -C "$root" archive "$rev" | tar -x -C "$base/src.part"
    mv "$base/src.part" "$base/src"
  fi
  configure_and_build "$base/src" "$base/build" orvo_controlpanel_app
  before=$(program_of "$base/build")
fi

build="$root/build-release"
configure_and_build "$root" "$build" orvo_bench

pin=()
if [ -n "$cpus" ]; then
  pin=(taskset -c "$cpus")
  echo "bench: pinned to cores $cpus"
else
  echo "bench: not pinned (--cpus <list> pins the run to quiet cores)"
fi
if [ -n "$before" ]; then
  echo "bench: before: $compare ($rev), $before"
  echo "bench: after: this tree ($(git -C "$root" describe --always --dirty)), $(program_of "$build")"
  ORVO_BENCH_FULL=1 ORVO_BENCH_BEFORE=$before "${pin[@]}" "$build/bench/orvo_bench" \
    --benchmark_filter=BM_ControlPanelFigures
else
  ORVO_BENCH_FULL=1 "${pin[@]}" "$build/bench/orvo_bench" "${args[@]}"
fi
