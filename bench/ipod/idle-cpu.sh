#!/usr/bin/env bash
# Share of one host core the paced iPod front end takes while the machine
# waits at a blinking cursor (the demo disk's menu, or the firmware without
# a disk), at 1x on SDL's dummy video driver:
#   bench/ipod/idle-cpu.sh build/bin [seconds]
set -eu
bin=$(cd "$1" && pwd)
secs=${2:-10}
cd "$bin"
args=()
[ -f demo.dsk ] && args+=(-d1 demo.dsk)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
SDL_VIDEODRIVER=dummy /usr/bin/time -f "%U %S %e" -o "$out" timeout "$secs" ./iipod "${args[@]}" \
  >/dev/null 2>&1 || true
tail -1 "$out" | awk '{printf "iPod front end at a waiting cursor, 1x: %.1f%% of a core (%.2f s user, %.2f s system in %.1f s)\n", ($1 + $2) / $3 * 100, $1, $2, $3}'
