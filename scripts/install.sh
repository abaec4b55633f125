#!/usr/bin/env bash
# Builds the release build and installs the control panel for the current user.
#
#   scripts/install.sh [--prefix <dir>]      default: ~/.local
#
# Under the prefix: share/orvo-kessa-control-panel/ (the bundle "Orvo Kessa Control Panel.app"
# and Documentation/), bin/kessa-control-panel, the desktop entry "Kessa Control Panel" in
# share/applications and the icons in share/icons/hicolor; the bundle carries the udev rule's
# script (Contents/Resources/install-udev-rule.sh). Run scripts/install-deps.sh first on a
# fresh machine (scripts/setup.sh does both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix="$HOME/.local"
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --prefix=*) prefix="${1#--prefix=}"; shift ;;
    *) echo "usage: scripts/install.sh [--prefix <dir>]" >&2; exit 2 ;;
  esac
done
# A relative prefix is taken from the folder the script runs in. The prefix is checked before
# anything is built or written, by the install rules' own check (given with a / after it: -D
# drops blanks, tabs and carriage returns at the end of a value). CMake's --install --prefix drops
# a blank at either end too, so such a prefix would install into another folder: it is refused.
case "$prefix" in
  " "* | *" ")
    echo "install: the prefix \"$prefix\" begins or ends with a blank, which CMake drops, so the files would land in another folder: choose another prefix" >&2
    exit 2 ;;
esac
case "$prefix" in
  /*) ;;
  *) prefix="$PWD/${prefix#./}" ;;
esac
cmake "-DCMAKE_INSTALL_PREFIX=$prefix/" -P "$root/controlpanel/install/InstallPrefix.cmake" || exit 2
build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
cmake --install "$build" --prefix "$prefix"

entry="$prefix/share/applications/orvo-kessa-control-panel.desktop"
if [ ! -f "$entry" ]; then
  echo "install: the control panel's executable is not part of this build; nothing to launch was installed" >&2
  exit 1
fi
# Let the desktop see the new entry and icons at once, where the tools are present.
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$prefix/share/applications" || true; fi
if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true; fi
echo "Installed \"Kessa Control Panel\" under $prefix (run $prefix/bin/kessa-control-panel or pick it in the launcher)"
# The bundle carries the script that installs the interface's udev rule; the program names it when
# it is refused an interface.
rule_script="$prefix/share/orvo-kessa-control-panel/Orvo Kessa Control Panel.app/Contents/Resources/install-udev-rule.sh"
if [ -x "$rule_script" ]; then
  vendor=$(sed -n 's/^ORVO_VENDOR_ID:STRING=//p' "$build/CMakeCache.txt")
  echo "To use the interface without root, install its udev rule once: sudo $(printf '%q' "$rule_script") ${vendor:-<vendor id>}"
fi
