#!/usr/bin/env bash
# Cross-builds the core, the iPod front end and their tests for the iPod's
# processor, an ARM7TDMI (ARMv4T, soft float; static, with Debian's
# arm-linux-gnueabi compilers and GoogleTest from /usr/src), checks that
# the project's object code holds nothing newer than ARMv4T and fits the
# stack budget, and runs the tests under qemu-arm as an ARM926 (Debian's
# libraries need ARMv5TE): unsigned char, 32-bit int and long, as on the
# iPod. qemu forgives unaligned accesses, so a cast that raises the
# alignment a pointer needs stops the build instead.
#
#   tools/cross-arm.sh [build directory]    (default build-arm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-arm}
jobs=${JOBS:-4}
gtest_src=${A2_GTEST_SOURCE:-/usr/src/googletest}
cpu="-mcpu=arm7tdmi -mfloat-abi=soft -marm -D_FILE_OFFSET_BITS=64"
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" \
  -DA2_CORE_ONLY=ON -DA2_GTEST_SOURCE="$gtest_src" \
  -DCMAKE_C_FLAGS="$cpu" \
  -DCMAKE_CXX_FLAGS="$cpu -Wcast-align -Werror=cast-align -fstack-usage -fcallgraph-info=su"
cmake --build "$out" -j "$jobs"
tools/check-armv4t.sh "$out"
python3 tools/check-stack.py "$out"
ctest --test-dir "$out" --output-on-failure -j "$jobs"
