#!/usr/bin/env bash
# The control panel's figures, taken properly from a Release build with the benchmarks in
# build-release/, each goal said to be met, MISSED or not measured. `scripts/bench.sh --help` says
# what it does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/bench.sh [--help] [--cpus A,B] [--compare <rev>] [orvo_bench options]" >&2
  exit 2
}

help() {
  cat <<'EOF'
usage: scripts/bench.sh [--cpus A,B] [--compare <rev>] [orvo_bench options]

Builds the Release build with the benchmarks in build-release/ (target orvo_bench: the program, its
probes and the bare 40 ms waker; installs the test tools first with scripts/install-deps.sh
--test) and runs BM_ControlPanelFigures in full. It prints the control panel's figures, each the
median of its samples with a bootstrap 95 % interval, then each goal with its verdict: met, MISSED
or "not measured: <why>". About six minutes after the build; with --compare about eleven and a
half.

  start     start to the settled window beside a minimal Xlib window started the same way, in
            interleaved rounds (median of the per-round ratios, no goal); goals: the menu strip
            in the first image; at most two images before the settled one
  memory    resident and proportional set size 5 s after the map, at each of the 9 starts; goal
            under 16 MiB at every one, no ICU
  idle      paired rounds: the program and the bare 40 ms waker idle at the same time, each on
            its own core under its own Xvfb, the cores swapped every round, window shown and
            hidden two rounds each in turn, CPU time over 20 s a round; the median ratio (no
            goal) and the CPU time a wake beyond the waker's (no goal: the machine moves it as
            much as a tenth more work does; with --compare, the paired goal below)
  clicks    60 clicks on a Direct Thru switch through XTest at random phases of the 40 ms master
            tick, each once the pointer rests on the switch and its hover look is painted, until
            the pixels change; goals: the fastest within 5 ms (the work a click adds), 95 % of
            them within 45 ms, and the next tick on the headless display
  instructions per idle tick under callgrind, beside the bare waker's per wake (no goal;
            "not measured" without valgrind)

Options:
  --cpus A,B      the two cores to use, also BENCH_CPUS=A,B: the programs timed start on A and the
                  benchmark runs on B; paired programs idle one on each. Use quiet cores.
                  Without it the benchmark takes the first two cores it may use.
  --compare <rev> also builds <rev>'s program (Release, from `git archive`, in
                  build-compare/<hash>/) and prints its start and memory figures beside this
                  tree's, and idles this tree's program paired with it: after/before with its
                  interval; goal: the interval's upper end at most 1.1 (within 10 %).
  --help          this text, then orvo_bench's own options when it is built.
  anything else   goes to orvo_bench as it is, e.g. --benchmark_filter=<regex> for other
                  benchmarks (not with --compare).

Environment: JOBS (build jobs, default all cores); ORVO_BENCH_IDLE_ROUNDS (paired rounds per
comparison, a multiple of 4, default 12) and ORVO_BENCH_IDLE_SECONDS (their length, default 20),
e.g. 4 and 1 for a dry run of the mechanics; ORVO_BENCH_SEED (the clicks' random pauses, default 1).
EOF
  if [ -x "$root/build-release/bench/orvo_bench" ]; then
    echo
    echo "orvo_bench's own options (Google Benchmark):"
    "$root/build-release/bench/orvo_bench" --help
  fi
  exit 0
}

cpus=${BENCH_CPUS:-}
compare=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help)
      help
      ;;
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
  export ORVO_BENCH_CPUS=$cpus
  echo "bench: pinned to cores $cpus"
else
  echo "bench: not pinned (--cpus A,B pins the run to two quiet cores)"
fi
if [ -n "$before" ]; then
  echo "bench: before: $compare ($rev), $before"
  echo "bench: after: this tree ($(git -C "$root" describe --always --dirty)), $(program_of "$build")"
  ORVO_BENCH_FULL=1 ORVO_BENCH_BEFORE=$before "${pin[@]}" "$build/bench/orvo_bench" \
    --benchmark_filter=BM_ControlPanelFigures
else
  ORVO_BENCH_FULL=1 "${pin[@]}" "$build/bench/orvo_bench" "${args[@]}"
fi
