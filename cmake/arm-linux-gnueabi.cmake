# Toolchain for the iPod's processor, an ARM7TDMI (ARMv4T, no FPU), with
# Debian's arm-linux-gnueabi cross compilers: unsigned char, 32-bit int,
# long and pointers, soft float. The project's own code is compiled for
# ARMv4T; Debian's C and C++ libraries are built for ARMv5TE, so the
# static binaries run under qemu-arm as an ARM926 (the oldest model those
# libraries run on), without a target root. CMake runs the tests (and
# gtest's test discovery) through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
# Host tools (the firmware assembler) from the host, everything linked in
# from the target's root only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# 64-bit file offsets and inode numbers: a 32-bit stat or readdir fails
# (EOVERFLOW) on file systems with large inode numbers.
set(CMAKE_C_FLAGS_INIT "-mcpu=arm7tdmi -mfloat-abi=soft -marm -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=arm7tdmi -mfloat-abi=soft -marm -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(A2_QEMU_ARM qemu-arm)
if(A2_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${A2_QEMU_ARM} -cpu arm926)
endif()
