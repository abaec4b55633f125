#!/usr/bin/env bash
# Writes the udev rule that gives the user logged in at the seat access to the Kessa interface, for
# one vendor id, and installs it.
#   sudo scripts/install-udev-rule.sh [VENDOR_ID]   installs /etc/udev/rules.d/70-orvo-kessa.rules
#   scripts/install-udev-rule.sh --print [VENDOR_ID]  writes the rule to standard output only
# VENDOR_ID is hex (0x1234) or decimal. Without it: the environment's ORVO_VENDOR_ID, else the id
# that the build in build-release/ (or in $ORVO_BUILD_DIR) was configured with. The control panel
# names the command with the id it looks for when it is refused access to an interface.
# The application bundle carries this script with the rule's template beside it; in the source
# checkout the template is in the USB back-end's folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
template="$here/70-orvo-kessa.rules.in"
[ -f "$template" ] || template="$root/platform/backend/usb-libusb/udev/70-orvo-kessa.rules.in"
rules=${ORVO_UDEV_RULES_DIR:-/etc/udev/rules.d} # another folder for packaging and tests
target=$rules/70-orvo-kessa.rules

fail() {
  echo "install-udev-rule: $*" >&2
  exit 2
}

print=false
if [ "${1:-}" = "--print" ]; then
  print=true
  shift
fi
[ $# -le 1 ] || fail "usage: $0 [--print] [VENDOR_ID]"

id=${1:-${ORVO_VENDOR_ID:-}}
if [ -z "$id" ]; then
  cache="${ORVO_BUILD_DIR:-$root/build-release}/CMakeCache.txt"
  [ -f "$cache" ] || fail "no vendor id given, and no build in ${cache%/CMakeCache.txt}"
  id=$(sed -n 's/^ORVO_VENDOR_ID:STRING=//p' "$cache")
fi

# Only a number reaches the rule: hex after 0x, or decimal digits, from 1 to 0xFFFF.
if [[ "$id" =~ ^0[xX]([0-9a-fA-F]{1,4})$ ]]; then
  value=$((16#${BASH_REMATCH[1]}))
elif [[ "$id" =~ ^[0-9]{1,5}$ ]]; then
  value=$((10#$id))
else
  fail "vendor id \"$id\" is not a number (hex 0x1234 or decimal)"
fi
[ "$value" -ge 1 ] && [ "$value" -le 65535 ] || fail "vendor id \"$id\" is not a 16-bit id other than 0"
hex=$(printf '%04x' "$value") # as udev shows the idVendor attribute

rule=$(sed "s/@ORVO_VENDOR_ID_HEX@/$hex/g" "$template")
if $print; then
  printf '%s\n' "$rule"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || fail "installing the rule needs root: sudo $(printf '%q' "$here/$(basename "$0")") 0x$hex"
# A temporary of a unique name, made by mktemp (never an existing file or link), renamed over the
# rule: a link planted in the folder is never written through.
temporary=$(mktemp "$rules/.70-orvo-kessa.rules.XXXXXX")
trap 'rm -f "$temporary"' EXIT
printf '%s\n' "$rule" > "$temporary"
chmod 0644 "$temporary"
mv -f -T "$temporary" "$target"
trap - EXIT
udevadm control --reload
echo "Installed $target for vendor id $hex. Plug the interface in again."
