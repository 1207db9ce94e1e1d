#!/usr/bin/env bash
# Cross-builds the core and its tests for 32-bit ARM Linux (static, with
# Debian's arm-linux-gnueabi compilers and GoogleTest from /usr/src) and
# runs the tests under qemu-arm: unsigned char, 32-bit int and long, as on
# the iPod. qemu forgives unaligned accesses, so a cast that raises the
# alignment a pointer needs stops the build instead.
#
#   tools/cross-arm.sh [build directory]    (default build-arm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-arm}
jobs=${JOBS:-4}
gtest_src=${A2_GTEST_SOURCE:-/usr/src/googletest}
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" \
  -DA2_CORE_ONLY=ON -DA2_GTEST_SOURCE="$gtest_src" \
  -DCMAKE_CXX_FLAGS="-Wcast-align -Werror=cast-align"
cmake --build "$out" -j "$jobs"
ctest --test-dir "$out" --output-on-failure -j "$jobs"
