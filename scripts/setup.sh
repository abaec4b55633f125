#!/usr/bin/env bash
# Installs the packages, builds the release build and starts the control panel.
#   scripts/setup.sh          on the real interface (through libusb)
#   scripts/setup.sh --demo   on a simulated interface, plugged in at start-up
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
args=()
for arg in "$@"; do
  case "$arg" in
    --demo) args+=(--demo) ;;
    *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
  esac
done
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF
cmake --build "$root/build-release" -j "$(nproc)"
exec "$root/build-release/app/Orvo Kessa Control Panel.app/Contents/MacOS/Orvo Kessa Control Panel" "${args[@]}"
