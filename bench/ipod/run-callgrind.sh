#!/usr/bin/env bash
# Host instructions per emulated cycle of the iPod loop, frames included
# (one every 17030 cycles, 60 a second at 1x), and the emulated MHz of a
# native run (the headless backend never sleeps).
#   bench/ipod/run-callgrind.sh build/bin/bench_ipod_loop [cycles] [mode] [draw]
# With mode "rows" (the default) it reports one line for each of text 40,
# hires and double hires, the rows the speed goals are set for.
set -eu
bench=$1
cycles=${2:-3000000}
mode=${3:-rows}
what=${4:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
one() {
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
    "$bench" "$cycles" "$1" $what >"$out/stdout" 2>"$out/stderr"
  ir=$(awk '/^(summary|totals):/ {print $2; exit}' "$out/cg")
  ran=$(awk '/^cycles/ {print $2}' "$out/stdout")
}
if [ "$mode" = rows ]; then
  for m in text hgr dhgr; do
    one "$m"
    mhz=$("$bench" 60000000 "$m" 2>/dev/null | awk '/^emulated MHz/ {print $3}')
    awk -v m="$m" -v ir="$ir" -v c="$ran" -v mhz="${mhz:-0}" \
      'BEGIN {printf "iPod loop, %-5s frames every 17030 cycles: %.2f host instructions per cycle, %.1f emulated MHz\n", m, ir / c, mhz}'
  done
  exit 0
fi
one "$mode"
cat "$out/stdout"
echo "host instructions $ir"
awk -v ir="$ir" -v c="$ran" 'BEGIN {printf "host instructions per cycle %.2f\n", ir / c}'
