#!/usr/bin/env bash
# Host instructions per emulated cycle of the iPod loop, frames included.
#   bench/ipod/run-callgrind.sh build/bin/bench_ipod_loop [cycles] [mode]
set -eu
bench=$1
cycles=${2:-5000000}
mode=${3:-text}
what=${4:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
  "$bench" "$cycles" "$mode" $what >"$out/stdout" 2>"$out/stderr"
cat "$out/stdout"
ir=$(awk '/^(summary|totals):/ {print $2; exit}' "$out/cg")
ran=$(awk '/^cycles/ {print $2}' "$out/stdout")
echo "host instructions $ir"
awk -v ir="$ir" -v c="$ran" 'BEGIN {printf "host instructions per cycle %.2f\n", ir / c}'
