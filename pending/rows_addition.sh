
# The Mockingboard playing mbtune.dsk, as host instructions per cycle: the
# tune on the card against the same program with no card (it says so and
# spins as the player's main program spins), with no sound (the core's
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
