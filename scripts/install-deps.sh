#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need. Safe to run again.
set -euo pipefail

packages=(
  build-essential g++-12 cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost1.74-dev libboost-filesystem1.74-dev libboost-system1.74-dev
  libboost-thread1.74-dev libboost-locale1.74-dev
  libfmt-dev libfreetype-dev libharfbuzz-dev libpng-dev libjpeg-dev liblcms2-dev
  libagg-dev zlib1g-dev libusb-1.0-0-dev libx11-dev xvfb xauth
  libxext-dev libxrandr-dev libxrender-dev libxcursor-dev libxft-dev libfontconfig-dev  # the X11 back-end
  libxtst-dev libxfixes-dev x11-xkb-utils  # its tests: XTest input, the cursor shown, setxkbmap layouts
  trayer  # the tray icon's tests: a system tray as desktops have it
  openbox fluxbox  # reparenting window managers the X11 tests start
  gettext fonts-dejavu-core
  xdg-utils  # xdg-open: the program opens its manuals and the maker's pages with it
  clang-format  # scripts/lint.sh
  libpixman-1-dev  # the compositing benchmarks' baseline only
  valgrind xdotool python3  # scripts/idle-text-order.sh and its test
)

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
