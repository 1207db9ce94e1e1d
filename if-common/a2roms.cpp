// a2roms.cpp - power-on with a chosen set of ROM files.
#include "a2roms.h"

#include <cstring>

#include "65c02.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2serial.h"
#include "a2vars.h"

namespace {
enum RomIndex { ROM_SYSTEM, ROM_DISK2, ROM_HDDRVR, ROM_SERIAL, ROM_SERIALX };
}  // namespace

void a2_boot_with_roms(const A2RomSet &roms, int init_files) {
    a2_init(init_files);
    // a2_init read the working directory's files; the chosen ones replace them.
    std::memset(A2_ROM, 0, sizeof A2_ROM);
    if (!roms.path[ROM_SYSTEM].empty()) a2_read_rom(roms.path[ROM_SYSTEM].c_str());
    a2_clear_periph_rom();
    if (!roms.path[ROM_DISK2].empty()) a2_read_disk_rom(roms.path[ROM_DISK2].c_str());
    if (!roms.path[ROM_HDDRVR].empty()) a2_read_hdisk_rom(roms.path[ROM_HDDRVR].c_str());
    if (!roms.path[ROM_SERIAL].empty()) a2_read_serial_rom(roms.path[ROM_SERIAL].c_str());
    if (!roms.path[ROM_SERIALX].empty()) a2_read_serial_xrom(roms.path[ROM_SERIALX].c_str());
    // The reset vector was fetched from the ROM a2_init loaded.
    c02_init(a2_mmu_peek, a2_mmu_poke);
    A2_CLOCK = 0;
    A2_PDL_CLOCKSTART = A2_CLOCK;
}
