#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (RelWithDebInfo: unoptimised harnesses manage only a few runs a second) in build-fuzz/, then runs
# each over its seeds for a few seconds. A crash, a leak or a sanitizer report fails the run.
#   scripts/fuzz.sh [SECONDS]    seconds a harness, 5 unless given
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
case "$seconds" in
  # 0 would be no limit at all to libFuzzer.
  '' | *[!0-9]* | 0*)
    echo "usage: scripts/fuzz.sh [SECONDS]" >&2
    exit 2
    ;;
esac
bash "$root/scripts/install-deps.sh" --test

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVO_FUZZ=ON -DORVO_SANITIZE=ON -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target orvo_fuzzers orvo_picture_seeds

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# run <harness> <seed file or folder, or -> [libFuzzer options...]
# The corpus is a copy, so what the run adds never lands in the checkout.
run() {
  local harness=$1 seeds=$2
  shift 2
  local name corpus
  name=$(basename "$harness")
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "$seeds" ]; then
    cp -r "$seeds/." "$corpus/"
  elif [ "$seeds" != - ]; then
    cp "$seeds" "$corpus/"
  fi
  if ! "$build/$harness" -max_total_time="$seconds" -print_final_stats=0 "$@" "$corpus" \
    > "$work/$name.log" 2>&1; then
    echo "fuzz: $name failed:" >&2
    tail -n 40 "$work/$name.log" >&2
    exit 1
  fi
  echo "fuzz: $name ran $seconds s: $(find "$corpus" -type f | wc -l) inputs in its corpus"
}

mkdir -p "$work/pictures"
"$build/mirra/orvo_picture_seeds" "$work/pictures" > /dev/null
run vosk/orvo_container_fuzz - -dict="$root/vosk/fuzz/container.dict" -max_len=4096
run vela/orvo_stylesheet_fuzz "$root/controlpanel/skin/stylesheets/DefaultStyles.txt" \
  -dict="$root/vela/fuzz/stylesheet.dict" -max_len=4096
run mirra/orvo_picture_fuzz "$work/pictures" -rss_limit_mb=4096
run mirra/orvo_font_fuzz "$root/mirra/tests/fonts/mono-strike.ttf" -max_len=65536
run platform/orvo_login_item_fuzz - -max_len=256
run devices/orvo_descriptor_fuzz - -max_len=1024
