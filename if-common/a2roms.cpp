// a2roms.cpp - power-on with a chosen set of ROM files.
#include "a2roms.h"

A2PowerResult a2_boot_with_roms(const A2RomSet &roms, int init_files) {
    const char *paths[A2_ROM_COUNT];
    for (int i = 0; i < A2_ROM_COUNT; i++) paths[i] = roms.path[i].c_str();
    return a2_power_on(paths, init_files);
}
