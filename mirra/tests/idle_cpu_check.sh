#!/usr/bin/env bash
# CPU cost of an idle run loop with one 40 ms master-timer subscription, measured from outside the
# process: bash's `time` reports the user and system time the kernel accounted to the child.
#
#   idle_cpu_check.sh <idle-loop-program> [seconds=5] [limit in CPU seconds per minute=3]
#
# Prints the cost per minute of idling; fails when it is above the limit (kept generous, so that a
# loaded machine does not fail it) or when the loop delivered far fewer ticks than it should.
set -euo pipefail

program=$1
seconds=${2:-5}
limit=${3:-3}

output=$(mktemp)
trap 'rm -f "$output"' EXIT

TIMEFORMAT='%3R %3U %3S'
timing=$({ time "$program" "$seconds" >"$output" 2>&1; } 2>&1)
read -r real user sys <<<"$timing"
ticks=$(awk '/^ticks/ { print $2 }' "$output")

awk -v real="$real" -v user="$user" -v sys="$sys" -v ticks="${ticks:-0}" -v seconds="$seconds" -v limit="$limit" '
BEGIN {
    cpu = user + sys
    perMinute = real > 0 ? cpu * 60 / real : 0
    expected = seconds * 1000 / 40
    printf "idle run loop: %.3f s wall, %.3f s user, %.3f s system, %d ticks (about %d expected)\n", real, user, sys, ticks, expected
    printf "idle run loop: %.3f s CPU per minute (limit %s s)\n", perMinute, limit
    if (ticks < expected / 2) { print "FAIL: the loop did not tick every 40 ms"; exit 1 }
    if (perMinute > limit) { print "FAIL: idling costs too much CPU"; exit 1 }
}'
