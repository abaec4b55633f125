#!/usr/bin/env bash
# CPU cost of an idle run loop with one 40 ms master-timer subscription, against a bare program that
# only wakes every 40 ms, both measured from outside (the kernel's accounting, through a meter that
# waits for each) and side by side in the same run, so that the machine's load weighs on both:
#
#   idle_cpu_check.sh <meter> <idle-loop-program> <bare-program> [seconds=5] [ratio limit=2.5]
#
# Prints the CPU time per minute of each and their ratio (the target is below 1.3). Fails when
# either program woke far less often than every 40 ms, when idling costs more than 3 s of CPU per
# minute, or when the ratio is above the limit, which is kept well above the target so that a
# loaded machine does not fail it. A limit of "none" reports the ratio without judging it (for
# sanitizer builds, whose instrumentation weighs on the loop alone).
set -euo pipefail

meter=$1
idle=$2
bare=$3
seconds=${4:-5}
limit=${5:-2.5}

idleOut=$(mktemp)
bareOut=$(mktemp)
trap 'rm -f "$idleOut" "$bareOut"' EXIT

"$meter" "$idle" "$seconds" >"$idleOut" 2>&1 &
idlePid=$!
"$meter" "$bare" "$seconds" >"$bareOut" 2>&1 &
barePid=$!
wait "$idlePid"
wait "$barePid"

field() { awk -v key="$2" '{ for (i = 1; i < NF; ++i) if ($i == key) value = $(i + 1) } END { print value + 0 }' "$1"; }

awk -v idleCpu="$(field "$idleOut" cpu_us)" -v idleReal="$(field "$idleOut" real_us)" \
    -v idleTicks="$(field "$idleOut" ticks)" -v bareCpu="$(field "$bareOut" cpu_us)" \
    -v bareReal="$(field "$bareOut" real_us)" -v bareTicks="$(field "$bareOut" ticks)" \
    -v seconds="$seconds" -v limit="$limit" '
function perMinute(cpu, real) { return real > 0 ? cpu * 60 / real : 0 }
BEGIN {
    expected = seconds * 1000 / 40
    idle = perMinute(idleCpu, idleReal)
    bare = perMinute(bareCpu, bareReal)
    ratio = bare > 0 ? idle / bare : 0
    printf "idle run loop: %.1f ms CPU per minute, %d ticks (about %d expected)\n", idle * 1000, idleTicks, expected
    printf "bare 40 ms wake: %.1f ms CPU per minute, %d ticks\n", bare * 1000, bareTicks
    printf "idle run loop / bare wake: %.2f (target below 1.3, limit %s)\n", ratio, limit
    if (idleTicks < expected / 2 || bareTicks < expected / 2) { print "FAIL: a program did not wake every 40 ms"; exit 1 }
    if (idle > 3) { print "FAIL: idling costs more than 3 s of CPU per minute"; exit 1 }
    if (limit != "none" && bare > 0 && ratio > limit + 0) { print "FAIL: idling costs too much more than waking"; exit 1 }
}'
