#!/bin/sh
# OrvoBundleRun.sh <bundled executable> <executable> <argument>...
# Runs the bundle's copy of <executable> with the arguments, in its place (CTest's test discovery
# names the executable the target built).
bundled=$1
shift 2
exec "$bundled" "$@"
