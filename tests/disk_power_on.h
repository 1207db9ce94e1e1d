// disk_power_on.h - the Disk II as the process starts: no images, the
// controller cleared, and the head state that a2_disk_reset keeps (magnets,
// position, rewrite flags, buffers) back at zero. Shared by the
// disk tests and the disk fuzz target; needs no test framework.
#pragma once

#include <cstring>

#include "a2disk.h"

inline void a2_disk_power_on_state() {
    a2_eject_disk(0);
    a2_eject_disk(1);
    a2_disk_reset();
    std::memset(a2_disk_mag, 0, sizeof a2_disk_mag);
    std::memset(a2_disk_qtrack, 0, sizeof a2_disk_qtrack);
    std::memset(a2_disk_ptrack, 0, sizeof a2_disk_ptrack);
    std::memset(a2_disk_sector_dirty, 0, sizeof a2_disk_sector_dirty);
    std::memset(a2_disk_buffer, 0, sizeof a2_disk_buffer);
}
