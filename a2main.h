// a2main.h - machine start-up, the one-instruction step and the ROM loaders.
#pragma once

#include <cstdint>

#include "a2machine.h"
#include "a2vars.h"

// The machine's firmware images: the one list of their file names, sizes,
// where each goes and whether the machine can start without it.
enum A2RomIndex { A2_ROM_SYSTEM, A2_ROM_DISK2, A2_ROM_HDDRVR, A2_ROM_SERIAL, A2_ROM_SERIALX, A2_ROM_CLOCK,
                  A2_ROM_MOUSE, A2_ROM_COUNT };
struct A2RomInfo {
    const char *file;   // the name start-up looks for in the working directory
    int size;           // bytes read at most; a short file fills the front
    const char *where;  // where the bytes go, for messages
    bool required;      // no machine without it
};
inline constexpr A2RomInfo A2_ROMS[A2_ROM_COUNT] = {
    {"APPLE2E.ROM", A2_ROM_SIZE, "system ROM $C000-$FFFF", true},
    {"DISK2.ROM", A2_SLOT_ROM_SIZE, "slot 6 ROM $C600", false},
    {"HDDRVR.ROM", A2_SLOT_ROM_SIZE, "slot 7 ROM $C700", false},
    {"SERIAL.ROM", A2_SLOT_ROM_SIZE, "slot 1 and 2 ROMs $C100, $C200", false},
    {"SERIALX.ROM", A2_SLOT_XROM_SIZE, "slot 1 and 2 expansion ROMs $C800", false},
    {"CLOCK.ROM", A2_SLOT_ROM_SIZE, "clock card ROM, slot 4 $C400", false},
    {"MOUSE.ROM", A2_SLOT_ROM_SIZE, "mouse card ROM, its slot's $Cn00", false},
};

// not_a_file: a directory; not_regular: a FIFO or device (never opened,
// an open could block for ever); empty: a file with no byte in it.
enum class A2RomError { none, missing, cannot_open, not_a_file, not_regular, empty };
// Which file failed first and why; rom is -1 when all went well.
struct A2PowerResult {
    int rom = -1;
    A2RomError error = A2RomError::none;
    int sys_errno = 0;  // with cannot_open
    bool ok() const { return error == A2RomError::none; }
};
const char *a2_rom_error_text(A2RomError e);

// Power-on with chosen ROM files, paths in the order of A2_ROMS: a null or
// empty path leaves its ROM empty (a required one is reported missing); a
// file that cannot be read leaves its ROM as it was and is reported. The
// machine is started in every case, as a2_init would start it;
// init_files 1 at start, 0 for a power cycle that keeps the images in the
// drives. The caller decides whether a failure should stop it.
A2PowerResult a2_power_on(const char *const paths[A2_ROM_COUNT], int init_files);

// The run loop: the machine runs in batches inside the core, with the bus
// compiled in; the hooks are asked between batches, or from the I/O page as
// the program touches the keyboard latch or the speaker. Every hook is
// optional; ctx is handed to each.
struct A2RunHooks {
    void *ctx = nullptr;
    // The program read $C000 while a key waited.
    void (*key_read)(void *ctx) = nullptr;
    // The speaker toggled; A2_CLOCK counts the instruction that did it.
    void (*speaker)(void *ctx) = nullptr;
    // A2_CLOCK crossed a multiple of A2_VIDEO_FRAME_CYCLES.
    void (*frame)(void *ctx) = nullptr;
    // Asked every check_cycles and at each frame boundary; true ends the run.
    bool (*stop)(void *ctx) = nullptr;
    uint32_t check_cycles = 0;  // 0: at frame boundaries only
    // Before every instruction (a trace, a test waiting for an address):
    // the slow path, one at a time; true ends the run before the instruction.
    bool (*step)(void *ctx) = nullptr;
};
struct A2RunResult {
    uint32_t cycles = 0;        // A2_CLOCK's advance
    uint32_t instructions = 0;
    bool stopped = false;       // the stop hook ended it
};
// Runs until A2_CLOCK has advanced by at least `cycles` or `instructions`
// have run (0: no limit on them), or the stop hook says so. The same
// instructions, accesses and cycles as calling a2_cycle that often. The
// cards' events (a2slots.h) run when they fall due, between instructions;
// batches end there, so a card's timer costs nothing between events.
A2RunResult a2_run(uint32_t cycles, uint32_t instructions, const A2RunHooks &hooks);

// The RESET key: the machine's reset line. The memory unit's switches go
// off as on the IIe (main RAM, slot ROMs, the internal slot-3 ROM, the
// language card reading ROM and writing bank 2, no $C800 ROM selected),
// every card takes its reset, and the processor runs its reset sequence
// through the reset vector. Memory, the display switches, the keyboard
// latch and the images stay. The front ends' reset keys call this.
void a2_reset(void);

// a2_power_on with the file names of A2_ROMS in the working directory.
void a2_init(int initFiles);
// One step: the paddle timers, the IRQ line if a card holds it
// (a2_mmu_irq), one instruction, then the cards' events that fell due.
void a2_cycle(void);
// Loaders read at most their region's size; a missing file leaves the
// region as it was. Slot loaders take card 0-7 and ignore any other; a
// slot whose ROM they put in place drives that ROM's addresses from then
// on (a2_slot_drives_firmware, a2iou.h), until a2_clear_periph_rom.
void a2_read_rom(const char *fn);
void a2_read_periph_rom(const char *fn, int card);
void a2_read_periph_xrom(const char *fn, int card);
void a2_clear_periph_rom(void);
