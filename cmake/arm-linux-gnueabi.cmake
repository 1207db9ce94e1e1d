# Toolchain for 32-bit ARM Linux with Debian's arm-linux-gnueabi cross
# compilers: unsigned char, 32-bit int, long and pointers, as on the iPod.
# Binaries are static so that qemu-arm runs them without a target root;
# CMake runs the tests (and gtest's test discovery) through it.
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
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(A2_QEMU_ARM qemu-arm)
if(A2_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${A2_QEMU_ARM})
endif()
