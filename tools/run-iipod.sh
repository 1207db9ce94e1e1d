#!/usr/bin/env bash
# Starts the iPod front end from the directory that holds the firmware images.
set -eu
bin=$(cd "$1" && pwd)
cd "$bin"
args=()
[ -f demo.dsk ] && args+=(-d1 demo.dsk)
exec ./iipod "${args[@]}"
