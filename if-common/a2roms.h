// a2roms.h - finding the five firmware images and powering the machine on
// with them, one policy for every front end.
//
// The core's table (A2_ROMS in a2main.h) names the images. A front end
// looks for each name in its ROM directory (--rom-dir, or the working
// directory) and, for a file that is not there, in the directory the build
// put the project's own firmware in. A --rom-dir that is no directory is an
// error; a file found nowhere leaves its ROM empty. One line names the files
// taken from the firmware directory when some came from the ROM directory
// or one was named, one line the files found nowhere.
#pragma once

#include <cstdio>
#include <string>

#include "a2main.h"

struct A2RomSet {
    std::string path[A2_ROM_COUNT];  // in the order of A2_ROMS; empty: none
};

struct A2RomLookup {
    A2RomSet set;
    bool substituted[A2_ROM_COUNT] = {};  // taken from the firmware directory
    bool bad_dir = false;                 // rom_dir was named and is no directory
    // The first required ROM found nowhere, or -1.
    int missing_required = -1;
};

// Chooses each file. rom_dir empty: the working directory.
A2RomLookup a2_find_roms(const std::string &rom_dir, const std::string &firmware_dir);

// The files of a lookup by where they came from: those taken from the
// firmware directory and those found nowhere (names joined by sep), and how
// many were found where asked.
struct A2RomSources {
    std::string substituted, missing;
    int own = 0;
};
A2RomSources a2_rom_sources(const A2RomLookup &l, const char *sep);

// The lines about substituted and missing files, each after "prog: ".
void a2_report_roms(const A2RomLookup &l, const std::string &rom_dir, const std::string &firmware_dir,
                    const char *prog, FILE *out);

// a2_power_on with the chosen images: init_files 1 at start, 0 for a power
// cycle that keeps the images in the drives.
A2PowerResult a2_boot_with_roms(const A2RomSet &roms, int init_files);
