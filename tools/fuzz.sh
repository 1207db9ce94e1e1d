#!/usr/bin/env bash
# Builds the fuzz targets in fuzz/ with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs each for a bounded time.
#
#   tools/fuzz.sh [seconds per target] [target...]
#
# Default 30 s per target, every fuzz/fuzz_*.cpp. Builds go to build-fuzz/
# (FUZZ_BUILD overrides); each target keeps its growing corpus there and
# starts from the seeds and regression inputs under fuzz/corpus/<target>/,
# which it only reads. A crash leaves its input in build-fuzz/artifacts/
# and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
shift || true
out=${FUZZ_BUILD:-build-fuzz}
# Absolute: a target may change its working directory (fuzz_cli does).
case $out in /*) ;; *) out=$PWD/$out ;; esac
cxx=${FUZZ_CXX:-clang++}
jobs=${FUZZ_JOBS:-4}
mkdir -p "$out/obj" "$out/artifacts"

flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -Wall -Wextra -I. -DA2_HAVE_ZLIB=1)
# The core: every top-level source, built once for all targets.
core_objs=()
pids=()
for src in *.cpp; do
  obj="$out/obj/${src%.cpp}.o"
  core_objs+=("$obj")
  if [ ! -e "$obj" ] || [ "$src" -nt "$obj" ] || [ "$(ls -t "$obj" *.h | head -1)" != "$obj" ]; then
    "$cxx" "${flags[@]}" -c "$src" -o "$obj" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi

status=0
for t in "${targets[@]}"; do
  echo "== $t: building"
  # Sources beyond the core and their include directories, named in the
  # target's own "// fuzz-extra:" and "// fuzz-include:" lines.
  read -r -a extra <<< "$(sed -n 's|^// fuzz-extra: ||p' "fuzz/$t.cpp" | tr '\n' ' ')"
  read -r -a incs <<< "$(sed -n 's|^// fuzz-include: ||p' "fuzz/$t.cpp" | tr '\n' ' ')"
  incflags=()
  for d in "${incs[@]}"; do incflags+=("-I$d"); done
  "$cxx" "${flags[@]}" "${incflags[@]}" -fsanitize=fuzzer "fuzz/$t.cpp" "${extra[@]}" \
    "${core_objs[@]}" -lz -o "$out/$t"
  corpus="$out/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  for s in "$PWD/fuzz/corpus/$t" "$PWD/fuzz/regress/$t"; do
    [ -d "$s" ] && seeds+=("$s")
  done
  echo "== $t: fuzzing for ${secs}s"
  # The scratch files of the target go to a directory of the run's own.
  scratch=$(mktemp -d)
  if ! TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$out/$t" -max_total_time="$secs" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" \
       "$corpus" "${seeds[@]}" > "$out/$t.log" 2>&1; then
    echo "== $t: FAILED, see $out/$t.log"
    tail -n 40 "$out/$t.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$out/$t.log" | tail -n 2 || true
  fi
  rm -rf "$scratch"
done
exit $status
