// a2e_roms.h - finding the five firmware images and powering the machine on.
//
// The core opens its ROM files by fixed names in the working directory.
// The desktop front end looks for each name in the ROM directory (the
// working directory unless --rom-dir says otherwise) and, for a file that
// is not there, in the directory the build put the project's own firmware
// in. One line names the files taken from there, one the files found
// nowhere. After a2_init the
// chosen images are laid over whatever the working directory gave, and the
// processor fetches its reset vector again from the final ROM.
#pragma once

#include <cstdio>
#include <string>

namespace a2e {

constexpr int A2E_ROM_COUNT = 5;
inline constexpr const char *a2e_rom_names[A2E_ROM_COUNT] = {
    "APPLE2E.ROM", "DISK2.ROM", "HDDRVR.ROM", "SERIAL.ROM", "SERIALX.ROM"};

struct RomSet {
  std::string path[A2E_ROM_COUNT];  // empty: not found anywhere
};

// Chooses each file; the lines about missing files go to report.
RomSet find_roms(const std::string &rom_dir, const std::string &firmware_dir, FILE *report);

// a2_init(init_files) with the chosen images: 1 at start, 0 for a power
// cycle that keeps the images in the drives.
void boot_machine(const RomSet &roms, int init_files);

}  // namespace a2e
