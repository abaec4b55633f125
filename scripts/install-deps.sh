#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again.
#   scripts/install-deps.sh          what building and running the program need
#   scripts/install-deps.sh --test   that and what the tests, the benchmarks, lint and the fuzz
#                                    harnesses need (scripts/test.sh and scripts/bench.sh ask for it)
set -euo pipefail

packages=(
  build-essential g++-12 cmake ninja-build pkg-config git
  libboost1.74-dev libboost-filesystem1.74-dev libboost-system1.74-dev
  libboost-thread1.74-dev libboost-locale1.74-dev
  libfmt-dev libfreetype-dev libharfbuzz-dev libpng-dev libjpeg-dev liblcms2-dev
  libagg-dev zlib1g-dev libusb-1.0-0-dev libx11-dev
  libxext-dev libxrandr-dev libxrender-dev libxcursor-dev libxft-dev libfontconfig-dev  # the X11 back-end
  gettext fonts-dejavu-core
  xdg-utils  # xdg-open: the program opens its manuals and the maker's pages with it
)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth  # the X11 tests' own X servers
  libxtst-dev libxfixes-dev x11-xkb-utils  # XTest input, the cursor shown, setxkbmap layouts
  trayer  # the tray icon's tests: a system tray as desktops have it
  openbox fluxbox icewm  # reparenting window managers the X11 tests start (icewm with its own tray)
  libpixman-1-dev  # the compositing benchmarks' baseline only
  valgrind  # the benchmarks' instruction counts (callgrind)
  clang-format shellcheck python3  # scripts/lint.sh
  desktop-file-utils  # desktop-file-validate: the installed entry and the login item's entry
  clang libclang-rt-14-dev  # the fuzz harnesses (scripts/fuzz.sh): libFuzzer and the sanitizers
)

case "${1:-}" in
  '') ;;
  --test) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [--test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
