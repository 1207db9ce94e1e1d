// a2main.cpp - start-up of the whole machine, the one-instruction step and
// the loaders that fill the ROM arrays from files.
//
// Emulates: power-on. ROM images are read from the working directory; the
// slot ROM space and all RAM are cleared; the cards, the I/O unit and the
// memory unit are reset; the processor starts at the reset vector with the
// cycle counter at zero.
//
// And the reset line (a2_reset): the memory unit's switches, every card's
// reset and the processor's reset sequence.
//
// Driven by: the front end, once through a2_init and then a2_cycle per
// instruction (or a2_run), a2_reset for its reset key.
#include "a2main.h"


#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "65c02.h"
#include "a2disk.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2machine.h"
#include "a2mmu.h"
#include "a2serial.h"
#include "a2slots.h"
#include "a2vars.h"

namespace {

constexpr int SLOT_COUNT = A2_SLOT_COUNT;

// One block read of at most size bytes into dst. A missing file leaves dst
// as it was, a short one fills only its front. A name that is not a regular
// file (a FIFO would block the open for ever) is not opened at all.
// Whether the file was opened.
bool load_(const char *fn, unsigned char *dst, size_t size) {
    a2_file_ptr fp(a2_file_open_input(fn, 0, UINT64_MAX));
    if (!fp) return false;
    const size_t got = std::fread(dst, 1, size, fp.get());
    (void)got;
    return true;
}

} // namespace

void a2_read_rom(const char *fn) { (void)load_(fn, A2_ROM, sizeof A2_ROM); }

// A ROM put in place makes the slot drive its page from then on.
void a2_read_periph_rom(const char *fn, int card) {
    if (card < 0 || card >= SLOT_COUNT) return;
    if (load_(fn, A2_PERIPH_ROM + card * A2_SLOT_ROM_SIZE, A2_SLOT_ROM_SIZE) && !a2_slot_drives_firmware(card))
        a2_slot_declare_roms(card, true, a2_slot_drives_xrom(card));
}

void a2_read_periph_xrom(const char *fn, int card) {
    if (card < 0 || card >= SLOT_COUNT) return;
    if (load_(fn, A2_PERIPH_XROM + card * A2_SLOT_XROM_SIZE, A2_SLOT_XROM_SIZE) && !a2_slot_drives_xrom(card))
        a2_slot_declare_roms(card, a2_slot_drives_firmware(card), true);
}

void a2_clear_periph_rom(void) {
    std::memset(A2_PERIPH_ROM, 0, sizeof A2_PERIPH_ROM);
    std::memset(A2_PERIPH_XROM, 0, sizeof A2_PERIPH_XROM);
    a2_slot_reset_roms();
}

namespace {

// Checks one ROM file; the first failure is kept in r. True when the file
// can be read into its place.
bool check_rom_(int i, const char *path, A2PowerResult &r) {
    auto fail = [&](A2RomError e, int err) {
        if (r.ok()) r = A2PowerResult{i, e, err};
        return false;
    };
    if (path == nullptr || *path == '\0') {
        if (A2_ROMS[i].required) return fail(A2RomError::missing, 0);
        return false;
    }
    // An empty ROM or a directory would give a dead machine.
    a2_file_ptr fp(a2_file_open_input(path, 1, UINT64_MAX));
    if (!fp) {
        const A2FileStatus &f = a2_file_last();
        switch (f.fault) {
        case A2FileFault::directory: return fail(A2RomError::not_a_file, 0);
        case A2FileFault::not_regular: return fail(A2RomError::not_regular, 0);
        case A2FileFault::empty: return fail(A2RomError::empty, 0);
        default: return fail(A2RomError::cannot_open, f.err);
        }
    }
    return true;
}

// Each card's page and expansion ROM go into the blocks of the slot it
// sits in, as the machine description places it.
void load_card_roms_(const char *const paths[A2_ROM_COUNT], const bool usable[A2_ROM_COUNT]) {
    for (int s = 1; s < SLOT_COUNT; s++) {
        const A2Card *c = a2_machine.slot[s];
        if (c == nullptr) continue;
        if (c->rom >= 0 && c->rom < A2_ROM_COUNT && usable[c->rom]) a2_read_periph_rom(paths[c->rom], s);
        if (c->xrom >= 0 && c->xrom < A2_ROM_COUNT && usable[c->xrom]) a2_read_periph_xrom(paths[c->xrom], s);
    }
}

}  // namespace

const char *a2_rom_error_text(A2RomError e) {
    switch (e) {
    case A2RomError::none: return "no error";
    case A2RomError::missing: return "no file given";
    case A2RomError::cannot_open: return "cannot open";
    case A2RomError::not_a_file: return "is a directory";
    case A2RomError::not_regular: return "not a regular file (a pipe, device or socket)";
    case A2RomError::empty: return "empty file";
    }
    return "unknown error";
}

// The slot space is cleared before the cards load into it, and the I/O and
// memory units are reset before the processor fetches the reset vector
// through the language card, which must then read ROM.
A2PowerResult a2_power_on(const char *const paths[A2_ROM_COUNT], int init_files) {
    A2PowerResult r;
    const char *given[A2_ROM_COUNT] = {};
    bool usable[A2_ROM_COUNT] = {};
    for (int i = 0; i < A2_ROM_COUNT; i++) given[i] = paths ? paths[i] : nullptr;
    usable[A2_ROM_SYSTEM] = check_rom_(A2_ROM_SYSTEM, given[A2_ROM_SYSTEM], r);
    if (usable[A2_ROM_SYSTEM]) a2_read_rom(given[A2_ROM_SYSTEM]);
    else if (given[A2_ROM_SYSTEM] == nullptr || *given[A2_ROM_SYSTEM] == '\0') std::memset(A2_ROM, 0, sizeof A2_ROM);
    a2_clear_periph_rom();
    for (int i = A2_ROM_SYSTEM + 1; i < A2_ROM_COUNT; i++) usable[i] = check_rom_(i, given[i], r);
    load_card_roms_(given, usable);
    a2_clear_memory();
    if (init_files) {
        a2_disk_reset();
        a2_hdisk_reset();
        a2_serial_reset();
    }
    // The counter starts again before the I/O unit takes its frames and
    // paddle timers from it, or a second start-up would leave the video
    // frames (the vertical blank, the floating bus) out of step with the
    // counter and the timers running for as many cycles as had passed.
    A2_CLOCK = 0;
    a2_iou_reset();
    a2_mmu_reset();
    a2_slots_power_on(!init_files);
    c02_init(a2_mmu_peek, a2_mmu_poke);
    return r;
}

void a2_reset(void) {
    a2_mmu_reset();
    a2_slots_reset();
    c02_reset(a2_mmu_peek, a2_mmu_poke);
}

void a2_init(int initFiles) {
    const char *names[A2_ROM_COUNT];
    for (int i = 0; i < A2_ROM_COUNT; i++) names[i] = A2_ROMS[i].file;
    (void)a2_power_on(names, initFiles);
}

// Paddle timers are judged against the counter as the last instruction left
// it; then one instruction runs with the bus compiled in.
void a2_cycle(void) {
    a2_iou_poll();
    if (a2_irq_lines) a2_mmu_irq();
    a2_mmu_cycle();
    if (a2_slots_timed) a2_slots_run_events();
}

namespace {

const A2RunHooks *run_hooks = nullptr;  // the hooks of the run in progress

void key_read_hook_() { run_hooks->key_read(run_hooks->ctx); }
void speaker_hook_() { run_hooks->speaker(run_hooks->ctx); }

// The frame A2_CLOCK is in, and the cycles to the next one. Frames are
// counted from a zero counter; the wrap of the counter makes one short
// frame every 70 minutes of emulated time.
uint32_t frame_() { return static_cast<uint32_t>(A2_CLOCK) / A2_VIDEO_FRAME_CYCLES; }
uint32_t to_frame_() {
    return A2_VIDEO_FRAME_CYCLES - static_cast<uint32_t>(A2_CLOCK) % A2_VIDEO_FRAME_CYCLES;
}

}  // namespace

// Batches end at a frame boundary, after check_cycles, at a card's next
// event, or at the budget, whichever comes first; within a batch nothing
// but the instructions runs (and the IRQ line while a card holds it).
A2RunResult a2_run(uint32_t cycles, uint32_t instructions, const A2RunHooks &hooks) {
    A2RunResult r;
    const A2RunHooks *outer = run_hooks;
    void (*outer_key)(void) = a2_iou_key_read_hook;
    void (*outer_spk)(void) = a2_iou_speaker_hook;
    run_hooks = &hooks;
    a2_iou_key_read_hook = hooks.key_read ? key_read_hook_ : nullptr;
    a2_iou_speaker_hook = hooks.speaker ? speaker_hook_ : nullptr;
    const uint32_t start = static_cast<uint32_t>(A2_CLOCK);
    const uint32_t count = instructions ? instructions : UINT32_MAX;
    for (;;) {
        const uint32_t ran = static_cast<uint32_t>(A2_CLOCK) - start;
        if (ran >= cycles || r.instructions >= count) break;
        uint32_t batch = cycles - ran;
        const uint32_t frame = frame_();
        const uint32_t to_frame = to_frame_();
        if (batch > to_frame) batch = to_frame;
        if (hooks.check_cycles && batch > hooks.check_cycles) batch = hooks.check_cycles;
        // The cards' events: those due run now, and the batch ends at the
        // next one, so a timer costs nothing in between.
        a2_slots_event_moved = false;
        if (a2_slots_timed) {
            a2_slots_run_events();
            const uint32_t next = a2_slots_next_event();
            if (batch > next) batch = next ? next : 1;
        }
        const uint32_t left = count - r.instructions;
        if (hooks.step) {
            // One instruction at a time, each after the hook.
            const uint32_t end = static_cast<uint32_t>(A2_CLOCK) + batch;
            uint32_t n = 0;
            while (n != left && static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) - end) < 0) {
                if (hooks.step(hooks.ctx)) {
                    r.stopped = true;
                    break;
                }
                a2_cycle();
                ++n;
            }
            r.instructions += n;
            if (r.stopped) break;
        } else if (a2_irq_lines) {
            // A card holds the IRQ line: it is looked at before each
            // instruction until it is dropped.
            a2_mmu_irq();
            r.instructions += a2_mmu_run(1, batch);
        } else {
            r.instructions += a2_mmu_run(left, batch);
        }
        if (hooks.frame && frame_() != frame) hooks.frame(hooks.ctx);
        if (hooks.stop && hooks.stop(hooks.ctx)) {
            r.stopped = true;
            break;
        }
    }
    r.cycles = static_cast<uint32_t>(A2_CLOCK) - start;
    run_hooks = outer;
    a2_iou_key_read_hook = outer_key;
    a2_iou_speaker_hook = outer_spk;
    return r;
}
