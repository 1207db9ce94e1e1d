// a2e_roms.h - finding the five firmware images and powering the machine on.
//
// The core opens its ROM files by fixed names in the working directory.
// The desktop front end looks for each name in the ROM directory (the
// working directory unless --rom-dir says otherwise) and, for a file that
// is not there, in the directory the build put the project's own firmware
// in. One line names the files taken from there, one the files found
// nowhere. Power-on with the chosen images is the shared a2_boot_with_roms.
#pragma once

#include <cstdio>
#include <string>

#include "a2roms.h"

namespace a2e {

constexpr int A2E_ROM_COUNT = A2_ROM_COUNT;
inline constexpr const char *const *a2e_rom_names = A2_ROM_FILES;

using RomSet = A2RomSet;

// Chooses each file; the lines about missing files go to report.
RomSet find_roms(const std::string &rom_dir, const std::string &firmware_dir, FILE *report);

// a2_init(init_files) with the chosen images: 1 at start, 0 for a power
// cycle that keeps the images in the drives.
inline void boot_machine(const RomSet &roms, int init_files) { a2_boot_with_roms(roms, init_files); }

}  // namespace a2e
