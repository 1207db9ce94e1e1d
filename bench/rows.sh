#!/usr/bin/env bash
# The speed rows, each as host instructions per emulated cycle (callgrind,
# which counts the same on every run) and emulated MHz on this host (a2run:
# the shortest of three native runs; the benches time themselves):
#   bench/rows.sh [build/bin]
# a2run rows count the whole process at two run lengths and take the
# difference, so start-up and the boot drop out.
set -eu
bin=${1:-build/bin}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

ir_of() {  # ir_of FILE: the total of a callgrind output
  awk '/^(summary|totals):/ {print $2; exit}' "$1"
}

now_ns() { date +%s%N; }

# best_ns CMD...: the shortest of three native runs, in nanoseconds.
best_ns() {
  local best=0 t0 t1 i
  for i in 1 2 3; do
    t0=$(now_ns); "$@" >/dev/null 2>&1; t1=$(now_ns)
    if [ "$best" -eq 0 ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
  done
  echo "$best"
}

# per_cycle NAME SHORT LONG CMD...: CMD is run with --cycles SHORT and LONG
# under callgrind, then natively with SHORT and 30 times LONG for the
# emulated MHz (the difference again, so start-up drops out).
per_cycle() {
  local name=$1 short=$2 long=$3
  shift 3
  valgrind --tool=callgrind --callgrind-out-file="$out/s" "$@" --cycles "$short" >/dev/null 2>&1
  valgrind --tool=callgrind --callgrind-out-file="$out/l" "$@" --cycles "$long" >/dev/null 2>&1
  local far=$((long * 30)) ts tf
  ts=$(best_ns "$@" --cycles "$short")
  tf=$(best_ns "$@" --cycles "$far")
  awk -v n="$name" -v a="$(ir_of "$out/s")" -v b="$(ir_of "$out/l")" -v c=$((long - short)) \
    -v ns=$((tf - ts)) -v fc=$((far - short)) \
    'BEGIN {printf "%-48s %6.2f host instructions per cycle, %7.1f emulated MHz\n", n, (b - a) / c, (ns > 0 ? fc / ns * 1000 : 0)}'
}

a2run=("$bin/a2run" --rom-dir "$bin")
per_cycle "a2run at the monitor prompt" 2000000 12000000 "${a2run[@]}"
per_cycle "a2run, the demo menu waiting for a key" 2000000 12000000 "${a2run[@]}" -d1 "$bin/demo.dsk"
# Four keys bring the demo to its high-resolution screen.
per_cycle "a2run, the demo's hi-res screen" 4000000 14000000 "${a2run[@]}" -d1 "$bin/demo.dsk" --type '\r\r\r\r'

# The RAM loop: bench_machine's own count argument is in cycles.
valgrind --tool=callgrind --callgrind-out-file="$out/s" "$bin/bench_machine" 1000000 >/dev/null 2>&1
valgrind --tool=callgrind --callgrind-out-file="$out/l" "$bin/bench_machine" 6000000 >/dev/null 2>&1
awk -v a="$(ir_of "$out/s")" -v b="$(ir_of "$out/l")" \
  'BEGIN {printf "%-48s %6.2f host instructions per cycle\n", "a CPU loop in main RAM (bench_machine)", (b - a) / 5000000}'
echo "bench_machine, native: $("$bin/bench_machine" 2>/dev/null | tail -1)"

if [ -x "$bin/bench_ipod_loop" ]; then
  "$here/ipod/run-callgrind.sh" "$bin/bench_ipod_loop"
fi
if [ -x "$bin/iipod" ]; then
  "$here/ipod/idle-cpu.sh" "$bin" 5
fi

# The Mockingboard playing mbtune.dsk, as host instructions per cycle: the
# tune on the card against the same program with no card (it says so and
# spins as the player's main program spins, and the bench clicks the
# speaker on the tune's beat for it), with no sound (the core's
# cost, as a2run runs) and through a2e's sound path (speaker, the chips
# rendered, the stereo mix); then the tune at real speed into a device
# drained by the host's clock, with the slices that found it empty.
if [ -x "$bin/bench_a2e_mockingboard" ] && [ -f "$bin/mbtune.dsk" ]; then
  for with in quiet sound; do
    for card in nocard card; do
      valgrind --tool=callgrind --callgrind-out-file="$out/s" "$bin/bench_a2e_mockingboard" cycles 4000000 $card $with >/dev/null 2>&1
      valgrind --tool=callgrind --callgrind-out-file="$out/l" "$bin/bench_a2e_mockingboard" cycles 14000000 $card $with >/dev/null 2>&1
      awk -v m="$card, $with" -v a="$(ir_of "$out/s")" -v b="$(ir_of "$out/l")" \
        'BEGIN {printf "%-48s %6.2f host instructions per cycle\n", "mbtune.dsk, " m, (b - a) / 10000000}'
    done
  done
  "$bin/bench_a2e_mockingboard" paced 10
fi

# The bare processor on the public functional test, through the pointers.
if "$bin/bench_cpu" --pointers --instructions 1000 >/dev/null 2>&1; then
  valgrind --tool=callgrind --callgrind-out-file="$out/s" "$bin/bench_cpu" --pointers --instructions 1000000 >/dev/null 2>&1
  valgrind --tool=callgrind --callgrind-out-file="$out/l" "$bin/bench_cpu" --pointers --instructions 3000000 >/dev/null 2>&1
  awk -v a="$(ir_of "$out/s")" -v b="$(ir_of "$out/l")" \
    'BEGIN {printf "%-48s %6.2f host instructions per instruction\n", "processor alone, c02_exec through pointers", (b - a) / 2000000}'
  echo "bench_cpu, native:"
  "$bin/bench_cpu" 2>/dev/null | sed 's/^/  /'
else
  echo "processor alone: skipped (the public test program is not here)"
fi
