// a2roms.h - powering the machine on with ROM files a front end chose.
//
// The core's table (A2_ROMS in a2main.h) names the five firmware images; a
// front end chooses a path for each (how it looks for them is its own) and
// a2_boot_with_roms powers the machine on with those through a2_power_on.
// A file left out leaves its ROM empty.
#pragma once

#include <string>

#include "a2main.h"

struct A2RomSet {
    std::string path[A2_ROM_COUNT];  // in the order of A2_ROMS; empty: none
};

// a2_power_on with the chosen images: init_files 1 at start, 0 for a power
// cycle that keeps the images in the drives.
A2PowerResult a2_boot_with_roms(const A2RomSet &roms, int init_files);
