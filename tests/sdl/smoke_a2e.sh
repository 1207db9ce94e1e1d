#!/bin/sh
# Smoke test of the desktop front end: a2e boots the demo disk under Xvfb,
# takes a screenshot through its own screenshot code after a few seconds,
# and quits; the PNG must decode at the window's size (2 x 560 x 384) and
# show text. A second run types a key (the demo then shows its next
# screen), and its screenshot must differ from the first.
# Skips (77) without the demo disk or Xvfb.
set -u
a2e=$(realpath "$1")
check=$(realpath "$2")
demo=$3
[ -f "$demo" ] || { echo "no demo disk at $demo: skipped"; exit 77; }
command -v xvfb-run >/dev/null 2>&1 || { echo "no xvfb-run: skipped"; exit 77; }
dir=$(mktemp -d /tmp/a2e_smoke_XXXXXX) || exit 1
trap 'rm -rf "$dir"' EXIT INT TERM
cp "$demo" "$dir/demo.dsk" || exit 1
cd "$dir" || exit 1

# run NAME [options]: one a2e run in its own directory, shot after 2.5 s.
run() {
  mkdir "$1" && cd "$1" || exit 1
  shift
  # Leak checking stays with the unit tests: the X11 and D-Bus libraries
  # keep allocations of their own until exit.
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" SDL_AUDIODRIVER=dummy \
    timeout 40 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$a2e" --rom-dir "$(dirname "$a2e")" --read-only -d1 ../demo.dsk \
    --screenshot-after 2.5 --quit-after 3 "$@"
  status=$?
  [ $status -eq 0 ] || { echo "a2e exited with $status"; exit 1; }
  set -- a2e-*.png
  [ -f "$1" ] || { echo "no screenshot written"; exit 1; }
  "$check" "$1" 1120 768 || exit 1
  cd ..
}

run title
run key --type " " --type-after 1.5
cmp -s title/a2e-*.png key/a2e-*.png && { echo "the typed key changed nothing"; exit 1; }
cmp -s demo.dsk "$3" || { echo "--read-only changed the image"; exit 1; }
exit 0
