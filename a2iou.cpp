// a2iou.cpp - the IIe's I/O page outside the memory switches.
//
// Emulates: the keyboard latch and its strobe clear at $C010; the display
// switches and their status reads; speaker, cassette, utility strobe and
// annunciator outputs (as state only); push buttons and the four paddle
// timers of the game port; the vertical blank from the cycle counter (a
// frame of 262 lines of 65 cycles: 192 lines of display, then 70 of blank);
// the clock command at $C077; and the slot I/O of the serial cards (slots 1,
// 2), the Disk II (slot 6) and the hard disk card (slot 7).
//
// The floating bus: the empty slots' I/O addresses and the addresses no
// switch answers ($C041-$C04E, $C068, $C06A-$C06F, $C071-$C07D but the
// clock's $C077) read the byte the video scanner fetches in that cycle
// (a2video); every switch that acts or answers keeps its own value.
//
// Leaves out: sound, cassette signals, the horizontal blank, and the
// floating low bits of the status reads (they read 0).
//
// Driven by: the memory unit, which passes on every I/O-page access it does
// not answer itself; a2_iou_poll before each instruction; the front end's
// entry points between instructions.
#include "a2iou.h"

#include <cstdint>

#include "a2clock.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2machine.h"
#include "a2mmu.h"
#include "a2serial.h"
#include "a2vars.h"
#include "a2video.h"

void (*a2_iou_key_read_hook)(void);
void (*a2_iou_speaker_hook)(void);
bool a2_iou_timers_on = true;

namespace {

unsigned char __no_card_peek(unsigned short) { return a2_iou_floating_bus(); }
void __no_card_poke(unsigned short, unsigned char) {}
unsigned char __disk_peek(unsigned short a) { return a2_disk_memacc(a, 0); }
void __disk_poke(unsigned short a, unsigned char ch) { a2_disk_memacc(a, ch); }

constexpr A2SlotIo NO_CARD = {__no_card_peek, __no_card_poke, false, false};

}  // namespace

const A2SlotIo A2_SLOT_IO[A2_SLOT_COUNT] = {
    NO_CARD,                                         // 0: the language card's switches
    {a2_serial_peek, a2_serial_poke, true, true},    // 1: serial card
    {a2_serial_peek, a2_serial_poke, true, true},    // 2: serial card
    NO_CARD,
    NO_CARD,
    NO_CARD,
    {__disk_peek, __disk_poke, true, false},         // 6: Disk II
    {a2_hdisk_peek, a2_hdisk_poke, true, false},     // 7: hard disk card
};

// The slots that drive their ROMs as loads and declarations leave them.
namespace {
bool slot_firmware[A2_SLOT_COUNT];
bool slot_xrom[A2_SLOT_COUNT];
bool slot_roms_set = false;  // taken from the table at the first look

void __slot_roms_from_table() {
    for (int i = 0; i < A2_SLOT_COUNT; i++) {
        slot_firmware[i] = A2_SLOT_IO[i].firmware;
        slot_xrom[i] = A2_SLOT_IO[i].expansion_rom;
    }
    slot_roms_set = true;
}
}  // namespace

unsigned a2_slot_roms_version = 0;

bool a2_slot_drives_firmware(int slot) {
    if (!slot_roms_set) __slot_roms_from_table();
    return slot >= 0 && slot < A2_SLOT_COUNT && slot_firmware[slot];
}

bool a2_slot_drives_xrom(int slot) {
    if (!slot_roms_set) __slot_roms_from_table();
    return slot >= 0 && slot < A2_SLOT_COUNT && slot_xrom[slot];
}

void a2_slot_declare_roms(int slot, bool firmware, bool expansion_rom) {
    if (slot < 0 || slot >= A2_SLOT_COUNT) return;
    if (!slot_roms_set) __slot_roms_from_table();
    slot_firmware[slot] = firmware;
    slot_xrom[slot] = expansion_rom;
    a2_slot_roms_version++;
}

void a2_slot_reset_roms(void) {
    __slot_roms_from_table();
    a2_slot_roms_version++;
}

static_assert(A2_SLOT_SERIAL1 == 1 && A2_SLOT_SERIAL2 == 2 && A2_SLOT_DISK2 == 6 && A2_SLOT_HDISK == 7,
              "the slot table lists the cards by slot");

namespace {

constexpr unsigned SW_KBD = 0xC000;
constexpr unsigned SW_CLR80COL = 0xC00C;   // write: 40-column display
constexpr unsigned SW_SET80COL = 0xC00D;
constexpr unsigned SW_CLRALTCHAR = 0xC00E;
constexpr unsigned SW_SETALTCHAR = 0xC00F;
constexpr unsigned SW_KBDSTRB = 0xC010;
constexpr unsigned SW_RDVBL = 0xC019;
constexpr unsigned SW_RDTEXT = 0xC01A;
constexpr unsigned SW_RDMIXED = 0xC01B;
constexpr unsigned SW_RDPAGE2 = 0xC01C;
constexpr unsigned SW_RDHIRES = 0xC01D;
constexpr unsigned SW_RDALTCHAR = 0xC01E;
constexpr unsigned SW_RD80COL = 0xC01F;
constexpr unsigned SW_TAPEOUT = 0xC020;
constexpr unsigned SW_SPKR = 0xC030;
constexpr unsigned SW_STROBE = 0xC040;
constexpr unsigned SW_TXTCLR = 0xC050;     // graphics on
constexpr unsigned SW_TXTSET = 0xC051;
constexpr unsigned SW_MIXCLR = 0xC052;
constexpr unsigned SW_MIXSET = 0xC053;
constexpr unsigned SW_TXTPAGE1 = 0xC054;
constexpr unsigned SW_TXTPAGE2 = 0xC055;
constexpr unsigned SW_LORES = 0xC056;
constexpr unsigned SW_HIRES = 0xC057;
constexpr unsigned SW_AN0OFF = 0xC058;     // $C058-$C05F: annunciators 0-3
constexpr unsigned SW_AN3ON = 0xC05F;
constexpr unsigned SW_TAPEIN = 0xC060;
constexpr unsigned SW_PB0 = 0xC061;
constexpr unsigned SW_PB1 = 0xC062;
constexpr unsigned SW_PB2 = 0xC063;
constexpr unsigned SW_PADDL0 = 0xC064;
constexpr unsigned SW_PADDL1 = 0xC065;
constexpr unsigned SW_PADDL2 = 0xC066;
constexpr unsigned SW_PADDL3 = 0xC067;
constexpr unsigned SW_PTRIG = 0xC070;
constexpr unsigned SW_CLOCK = 0xC077;
constexpr unsigned SW_RDDHIRES = 0xC07F;   // read: $80 while AN3 is off

// Slot I/O: sixteen addresses a slot from slot 1's, through the slot table.
constexpr unsigned SLOT1_IO = 0xC090;

// Commands written to $C077.
constexpr unsigned char CLOCK_INSTALL = 0xC1;
constexpr unsigned char CLOCK_INPUT = 0xCC;
constexpr unsigned char CLOCK_PRODOS = 0xCF;

constexpr unsigned char STATUS_ON = 0x80;
constexpr unsigned char KEY_WAITING = A2_KEY_STROBE;
constexpr unsigned char KEY_CODE = 0x7F;

// A paddle's timer runs 11 cycles per unit of its value.
constexpr int64_t PADDLE_CYCLES_PER_UNIT = 11;

// Video timing: the display's 192 lines, then the blank, 65 cycles a line.
constexpr uint32_t VBL_FRAME_CYCLES = A2_VIDEO_FRAME_CYCLES;      // 262 lines
constexpr uint32_t VBL_DISPLAY_CYCLES = A2_VIDEO_DISPLAY_CYCLES;  // 192 lines

// A2_CLOCK at the start of the current frame. Frames are counted from
// counter 0 (power-on); each look at the blank moves this forward by whole
// frames, so the phase carries across the counter's wrap as long as the
// blank is looked at once in 2^32 cycles.
uint32_t vbl_frame_start = 0;

inline unsigned char __status(int flag) { return flag ? STATUS_ON : 0x00; }

int *const ANNUNCIATORS[4] = {&A2_ANN0, &A2_ANN1, &A2_ANN2, &A2_ANN3};
int *const PUSH_BUTTONS[3] = {&A2_PB0, &A2_PB1, &A2_PB2};
int *const PADDLE_VALUES[4] = {&A2_PDL0_VALUE, &A2_PDL1_VALUE, &A2_PDL2_VALUE, &A2_PDL3_VALUE};
int *const PADDLE_TIMERS[4] = {&A2_PDL0_TIMER, &A2_PDL1_TIMER, &A2_PDL2_TIMER, &A2_PDL3_TIMER};

void __paddle_trigger() {
    for (int *t : PADDLE_TIMERS) *t = 1;
    A2_PDL_CLOCKSTART = A2_CLOCK;
    a2_iou_timers_on = true;
}

// The accesses that act the same whether read or written.
// Returns true when the address was one of them.
bool __common_access(unsigned a) {
    switch (a) {
    case SW_KBDSTRB: A2_KEYBOARD &= KEY_CODE; return true;
    case SW_TAPEOUT: A2_CASSETTE_OUT = !A2_CASSETTE_OUT; return true;
    case SW_SPKR:
        A2_SPEAKER = !A2_SPEAKER;
        if (a2_iou_speaker_hook) a2_iou_speaker_hook();
        return true;
    case SW_STROBE: A2_STROBE = 1; return true;
    case SW_TXTCLR: A2_GRAPHICS = 1; return true;
    case SW_TXTSET: A2_GRAPHICS = 0; return true;
    case SW_MIXCLR: A2_MIXED = 0; return true;
    case SW_MIXSET: A2_MIXED = 1; return true;
    case SW_TXTPAGE1: A2_PAGE2 = 0; a2_mmu_switches_moved(); return true;
    case SW_TXTPAGE2: A2_PAGE2 = 1; a2_mmu_switches_moved(); return true;
    case SW_LORES: A2_HIRES = 0; a2_mmu_switches_moved(); return true;
    case SW_HIRES: A2_HIRES = 1; a2_mmu_switches_moved(); return true;
    case SW_PTRIG: __paddle_trigger(); return true;
    default: break;
    }
    if (a >= SW_AN0OFF && a <= SW_AN3ON) {
        *ANNUNCIATORS[(a - SW_AN0OFF) >> 1] = a & 1;
        return true;
    }
    return false;
}

// The status reads that have no effect, $C01A-$C01F, $C060-$C067 and
// $C07F; any other address reads $00 here.
unsigned char __status_read(unsigned a) {
    switch (a) {
    case SW_RDTEXT: return __status(!A2_GRAPHICS);
    case SW_RDMIXED: return __status(A2_MIXED);
    case SW_RDPAGE2: return __status(A2_PAGE2);
    case SW_RDHIRES: return __status(A2_HIRES);
    case SW_RDALTCHAR: return __status(A2_ALTCHAR);
    case SW_RD80COL: return __status(A2_80VIDEO);
    case SW_TAPEIN: return __status(A2_CASSETTE_IN);
    case SW_PB0: return __status(A2_PB0);
    case SW_PB1: return __status(A2_PB1);
    case SW_PB2: return __status(A2_PB2);
    case SW_PADDL0: return __status(A2_PDL0_TIMER);
    case SW_PADDL1: return __status(A2_PDL1_TIMER);
    case SW_PADDL2: return __status(A2_PDL2_TIMER);
    case SW_PADDL3: return __status(A2_PDL3_TIMER);
    case SW_RDDHIRES: return __status(!A2_ANN3);
    default: return 0x00;
    }
}

// The addresses of $C000-$C07F that no switch answers on a read: nothing
// drives the data bus there. ($C077 is the clock's, which reads $00.)
constexpr unsigned UNDRIVEN[][2] = {{0xC041, 0xC04E}, {0xC068, 0xC068}, {0xC06A, 0xC06F},
                                    {0xC071, 0xC076}, {0xC078, 0xC07D}};

bool __undriven_switch(unsigned a) {
    for (const auto &r : UNDRIVEN)
        if (a >= r[0] && a <= r[1]) return true;
    return false;
}

// Cycles into the current frame, 0 to 17029, moving the frame start on by
// whole frames.
uint32_t __frame_position(uint32_t *start) {
    uint32_t t = static_cast<uint32_t>(A2_CLOCK) - *start;
    if (t >= VBL_FRAME_CYCLES) {
        *start += t - t % VBL_FRAME_CYCLES;
        t %= VBL_FRAME_CYCLES;
    }
    return t;
}

} // namespace

unsigned char a2_iou_peek(unsigned short addr) {
    if (__common_access(addr)) return 0x00;
    switch (addr) {
    case SW_KBD: return a2_iou_kbd_read();
    case SW_RDVBL: return __status(a2_iou_vbl());
    default: break;
    }
    if (addr >= SLOT1_IO) return a2_slot_io(addr).peek(addr);
    if (__undriven_switch(addr)) return a2_iou_floating_bus();
    return __status_read(addr);
}

unsigned char a2_iou_safe_read(unsigned short addr) {
    if (addr == SW_KBD) return A2_KEYBOARD;
    if (addr == SW_RDVBL) {
        uint32_t start = vbl_frame_start;
        return __status(__frame_position(&start) < VBL_DISPLAY_CYCLES);
    }
    if (addr >= SLOT1_IO) return a2_slot_io(addr).peek == __no_card_peek ? a2_iou_floating_bus() : 0x00;
    if (__undriven_switch(addr)) return a2_iou_floating_bus();
    return __status_read(addr);
}

void a2_iou_poke(unsigned short addr, unsigned char ch) {
    if (__common_access(addr)) return;
    switch (addr) {
    case SW_CLR80COL: A2_80VIDEO = 0; return;
    case SW_SET80COL: A2_80VIDEO = 1; return;
    case SW_CLRALTCHAR: A2_ALTCHAR = 0; return;
    case SW_SETALTCHAR: A2_ALTCHAR = 1; return;
    case SW_CLOCK:
        if (ch == CLOCK_INSTALL) a2_rtc_install_driver();
        else if (ch == CLOCK_INPUT) a2_read_rtc_input();
        else if (ch == CLOCK_PRODOS) a2_read_rtc_prodos();
        return;
    default: break;
    }
    if (addr >= SLOT1_IO) a2_slot_io(addr).poke(addr, ch);
}

void a2_iou_reset(void) {
    A2_KEYBOARD = 0;
    A2_80VIDEO = 0;
    A2_ALTCHAR = 0;
    A2_GRAPHICS = 0;
    A2_MIXED = 0;
    A2_HIRES = 0;
    A2_PAGE2 = 0;
    A2_CASSETTE_OUT = 0;
    A2_CASSETTE_IN = 0;
    A2_SPEAKER = 0;
    A2_STROBE = 0;
    A2_ANN0 = 0;
    A2_ANN1 = 0;
    A2_ANN2 = 1;
    A2_ANN3 = 1;
    for (int *b : PUSH_BUTTONS) *b = 0;
    for (int *v : PADDLE_VALUES) *v = 0;
    for (int *t : PADDLE_TIMERS) *t = 1;
    A2_PDL_CLOCKSTART = A2_CLOCK;
    a2_iou_timers_on = true;
    vbl_frame_start = 0;
    a2_iou_vbl();
}

uint32_t a2_iou_read_frame_cycle(void) {
    return (__frame_position(&vbl_frame_start) + VBL_FRAME_CYCLES - 1) % VBL_FRAME_CYCLES;
}

unsigned char a2_iou_floating_bus(void) { return a2_video_floating_byte(a2_iou_read_frame_cycle()); }

int a2_iou_vbl(void) {
    A2_VBL = __frame_position(&vbl_frame_start) < VBL_DISPLAY_CYCLES ? 1 : 0;
    return A2_VBL;
}

void __iou_poll_timers(void) {
    const int64_t cnt = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) -
                                             static_cast<uint32_t>(A2_PDL_CLOCKSTART));
    int on = 0;
    for (int i = 0; i < 4; i++) {
        if (cnt > PADDLE_CYCLES_PER_UNIT * *PADDLE_VALUES[i]) *PADDLE_TIMERS[i] = 0;
        on |= *PADDLE_TIMERS[i];
    }
    a2_iou_timers_on = on != 0;
}

// The latch holds the 7-bit code with the key-waiting bit set, whatever the
// signedness of char.
void a2_key_down(char ch) {
    A2_KEYBOARD = static_cast<unsigned char>((static_cast<unsigned char>(ch) & KEY_CODE) | KEY_WAITING);
}

void a2_pb_down(int i) {
    if (i >= 0 && i < 3) *PUSH_BUTTONS[i] = 1;
}

void a2_pb_up(int i) {
    if (i >= 0 && i < 3) *PUSH_BUTTONS[i] = 0;
}

void a2_set_paddle(int i, int v) {
    if (i >= 0 && i < 4) *PADDLE_VALUES[i] = v;
}

void a2_cassette_input(void) { A2_CASSETTE_IN = !A2_CASSETTE_IN; }
void a2_reset_strobe(void) { A2_STROBE = 0; }
int a2_speaker_output(void) { return A2_SPEAKER; }
int a2_strobe_output(void) { return A2_STROBE; }
int a2_cassette_output(void) { return A2_CASSETTE_OUT; }

// Outside 0-3 there is no annunciator; it reads as off.
int a2_annunciator(int i) { return (i >= 0 && i < 4) ? *ANNUNCIATORS[i] : 0; }

// Re-phases the frame: a display period (i non-zero) or a blank (i = 0)
// starts at the current count, and the counter carries on from there.
void a2_set_vbl(int i) {
    vbl_frame_start = static_cast<uint32_t>(A2_CLOCK) - (i ? 0u : VBL_DISPLAY_CYCLES);
    A2_VBL = i;
}
