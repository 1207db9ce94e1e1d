// a2roms.h - the five firmware images and powering the machine on with
// them, for the desktop and headless front ends.
//
// The core opens its ROM files by fixed names in the working directory.
// A front end chooses a path for each (how it looks for them is its own),
// and a2_boot_with_roms starts the machine with those: a2_init, then the
// chosen images over whatever the working directory gave, then the
// processor's reset vector fetched again from the final ROM. A file left
// out leaves its ROM empty.
#pragma once

#include <string>

constexpr int A2_ROM_COUNT = 5;
// The system ROM, then the Disk II, hard disk and serial card ROMs and the
// serial card's expansion ROM.
inline constexpr const char *A2_ROM_FILES[A2_ROM_COUNT] = {"APPLE2E.ROM", "DISK2.ROM", "HDDRVR.ROM", "SERIAL.ROM",
                                                           "SERIALX.ROM"};

struct A2RomSet {
    std::string path[A2_ROM_COUNT];  // in the order of A2_ROM_FILES; empty: none
};

// a2_init(init_files) with the chosen images: 1 at start, 0 for a power
// cycle that keeps the images in the drives.
void a2_boot_with_roms(const A2RomSet &roms, int init_files);
