// a2e_roms.h - finding the five firmware images.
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

// Chooses each file; the lines about missing files go to report.
A2RomSet find_roms(const std::string &rom_dir, const std::string &firmware_dir, FILE *report);

}  // namespace a2e
