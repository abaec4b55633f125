#!/usr/bin/env bash
# Regenerates cmake/idle-text-order.ld, the order in which the release program's linker places the
# functions an idle tick runs: the program idles with its window shown on a private Xvfb under
# callgrind, and every function of the program that ran during a few seconds of ticks is listed,
# those of every tick first, callers before their callees, then the variables those functions name.
# Run it after changing the idle path:
#   scripts/idle-text-order.sh [release build folder, build-release/ by default]
# Needs valgrind and Xvfb; takes about half a minute after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
out=$root/cmake/idle-text-order.ld
seconds=4 # of idle ticks recorded, 40 ms apart

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=Release$' "$build/CMakeCache.txt" || {
  echo "$build is not a Release build" >&2
  exit 1
}
cmake --build "$build" -j "${JOBS:-4}" --target orvo_controlpanel_app
bundle=$(find "$build/app" -maxdepth 1 -name '*.app' | head -n 1)
program=$bundle/Contents/MacOS/$(basename "$bundle" .app)
[ -x "$program" ] || {
  echo "no program in $build/app" >&2
  exit 1
}

work=$(mktemp -d)
xvfb=
vg=
cleanup() {
  if [ -n "$vg" ]; then kill -9 "$vg" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients. -noreset keeps
# the server as it is when its last client goes (a reset would put the pointer back at the centre).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=:$(head -n 1 "$work/display")
# The number can come before the server takes connections: wait until it answers.
ready=
if [ "$display" != ":" ]; then
  for _ in $(seq 100); do
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && ready=1 && break
    sleep 0.1
  done
fi
[ -n "$ready" ] || {
  echo "Xvfb did not start" >&2
  exit 1
}

mkdir -m 700 "$work/run"
env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
  DISPLAY="$display" ORVO_DISPLAY_BACKEND=x11 \
  valgrind --tool=callgrind --demangle=no --instr-atstart=no --callgrind-out-file="$work/cg" \
  "$program" --demo >/dev/null 2>"$work/log" &
vg=$!

# Idle means the window is mapped and has settled: wait for the map, then a few seconds more.
shown=
for _ in $(seq 600); do
  if DISPLAY=$display xdotool search --onlyvisible --pid "$vg" >/dev/null 2>&1; then
    shown=1
    break
  fi
  kill -0 "$vg" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || {
  cat "$work/log" >&2
  echo "the program did not show its window" >&2
  exit 1
}
sleep 5
callgrind_control -i on "$vg" >/dev/null 2>&1
sleep "$seconds"
callgrind_control -i off "$vg" >/dev/null 2>&1
callgrind_control -d "$vg" >/dev/null 2>&1
for _ in $(seq 100); do
  [ -s "$work/cg.1" ] && break
  sleep 0.1
done
[ -s "$work/cg.1" ] || {
  echo "callgrind wrote no profile" >&2
  exit 1
}

# Written beside the old list and renamed over it, so that a failed run leaves the old one whole.
next=$(mktemp "$out.XXXXXX")
if ! python3 "$root/scripts/idle-text-order.py" "$work/cg.1" "$program" "$((seconds * 25))" >"$next"; then
  rm -f "$next"
  exit 1
fi
chmod 644 "$next"
if cmp -s "$next" "$out"; then rm -f "$next"; else mv "$next" "$out"; fi
echo "$out: $(grep -c '^    \*(' "$out") sections"
