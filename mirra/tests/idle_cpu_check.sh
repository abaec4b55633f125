#!/usr/bin/env bash
# CPU cost of an idle run loop with one 40 ms master-timer subscription, against a bare program that
# only wakes every 40 ms, both measured from outside (the kernel's accounting of each process's CPU
# time, read by a meter) and side by side in the same run, so that the machine's load weighs on both:
#
#   idle_cpu_check.sh <meter> <idle-loop-program> <bare-program> [seconds=5] [ratio limit=2.5]
#
# What counts is the cost of idling, per minute: each program's CPU time over the same window of
# `seconds`, which starts once both have started up (1 s after launch) and ends before they exit.
# Start-up (the dynamic linker, static initialisation) and exit are paid once per launch, not per
# minute of idling, and are left out for both alike.
#
# Prints the CPU time per minute of each and their ratio (the target is below 1.3). Fails when
# either program woke far less often than every 40 ms, when idling costs more than 3 s of CPU per
# minute, or when the ratio is above the limit. A limit of "none" reports the ratio without judging
# it (for sanitizer builds, whose instrumentation weighs on the loop alone).
set -euo pipefail

meter=$1
idle=$2
bare=$3
seconds=${4:-5}
limit=${5:-2.5}

idleOut=$(mktemp)
bareOut=$(mktemp)
trap 'rm -f "$idleOut" "$bareOut"' EXIT

# Each program runs on for a while after its window, so that its exit falls outside it.
skip=1
runFor=$(awk -v s="$seconds" -v k="$skip" 'BEGIN { print s + k + 0.5 }')
"$meter" --window "$skip" "$seconds" "$idle" "$runFor" >"$idleOut" 2>&1 &
idlePid=$!
"$meter" --window "$skip" "$seconds" "$bare" "$runFor" >"$bareOut" 2>&1 &
barePid=$!
status=0
wait "$idlePid" || status=$?
wait "$barePid" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$idleOut" "$bareOut"
    echo "FAIL: a program or its meter failed"
    exit 1
fi

field() { awk -v key="$2" '{ for (i = 1; i < NF; ++i) if ($i == key) value = $(i + 1) } END { print value + 0 }' "$1"; }

awk -v idleCpu="$(field "$idleOut" cpu_us)" -v idleReal="$(field "$idleOut" real_us)" \
    -v idleTicks="$(field "$idleOut" ticks)" -v bareCpu="$(field "$bareOut" cpu_us)" \
    -v bareReal="$(field "$bareOut" real_us)" -v bareTicks="$(field "$bareOut" ticks)" \
    -v seconds="$runFor" -v limit="$limit" '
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
