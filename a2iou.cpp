// a2iou.cpp - the IIe's I/O page outside the memory switches.
//
// Emulates: the keyboard latch and its strobe clear at $C010; the display
// switches and their status reads; speaker, cassette, utility strobe and
// annunciator outputs (as state only); push buttons and the four paddle
// timers of the game port; the vertical blank from the cycle counter (a
// frame of 262 lines of 65 cycles: 192 lines of display, then 70 of blank);
// the clock commands at $C077; and the slot I/O of $C090-$C0FF, passed to
// the card in each slot through the slot table (a2slots).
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
#include "a2machine.h"
#include "a2mmu.h"
#include "a2slots.h"
#include "a2switches.h"
#include "a2vars.h"
#include "a2video.h"

void (*a2_iou_key_read_hook)(void);
void (*a2_iou_speaker_hook)(void);
bool a2_iou_timers_on = true;

namespace {


// Slot I/O: sixteen addresses a slot from slot 1's, through the slot table.
constexpr unsigned SLOT1_IO = 0xC090;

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

inline unsigned char status_(int flag) { return flag ? STATUS_ON : 0x00; }

int *const ANNUNCIATORS[4] = {&A2_ANN0, &A2_ANN1, &A2_ANN2, &A2_ANN3};
int *const PUSH_BUTTONS[3] = {&A2_PB0, &A2_PB1, &A2_PB2};
int *const PADDLE_VALUES[4] = {&A2_PDL0_VALUE, &A2_PDL1_VALUE, &A2_PDL2_VALUE, &A2_PDL3_VALUE};
int *const PADDLE_TIMERS[4] = {&A2_PDL0_TIMER, &A2_PDL1_TIMER, &A2_PDL2_TIMER, &A2_PDL3_TIMER};

void paddle_trigger_() {
    for (int *t : PADDLE_TIMERS) *t = 1;
    A2_PDL_CLOCKSTART = A2_CLOCK;
    a2_iou_timers_on = true;
}

// The accesses that act the same whether read or written.
// Returns true when the address was one of them.
bool common_access_(unsigned a) {
    switch (a) {
    case A2_SW_KBDSTRB: A2_KEYBOARD &= KEY_CODE; return true;
    case A2_SW_TAPEOUT: A2_CASSETTE_OUT = !A2_CASSETTE_OUT; return true;
    case A2_SW_SPKR:
        A2_SPEAKER = !A2_SPEAKER;
        if (a2_iou_speaker_hook) a2_iou_speaker_hook();
        return true;
    case A2_SW_STROBE: A2_STROBE = 1; return true;
    case A2_SW_TEXT_OFF: A2_GRAPHICS = 1; return true;
    case A2_SW_TEXT_ON: A2_GRAPHICS = 0; return true;
    case A2_SW_MIXED_OFF: A2_MIXED = 0; return true;
    case A2_SW_MIXED_ON: A2_MIXED = 1; return true;
    case A2_SW_HIRES_OFF: A2_HIRES = 0; a2_mmu_switches_moved(); return true;
    case A2_SW_HIRES_ON: A2_HIRES = 1; a2_mmu_switches_moved(); return true;
    case A2_SW_PTRIG: paddle_trigger_(); return true;
    default: break;
    }
    if (a >= A2_SW_AN0_OFF && a <= A2_SW_AN3_ON) {
        *ANNUNCIATORS[(a - A2_SW_AN0_OFF) >> 1] = a & 1;
        return true;
    }
    return false;
}

// The status reads that have no effect, $C01A-$C01F, $C060-$C067 and
// $C07F; any other address reads $00 here.
unsigned char status_read_(unsigned a) {
    switch (a) {
    case A2_SW_RD_TEXT: return status_(!A2_GRAPHICS);
    case A2_SW_RD_MIXED: return status_(A2_MIXED);
    case A2_SW_RD_HIRES: return status_(A2_HIRES);
    case A2_SW_RD_ALTCHAR: return status_(A2_ALTCHAR);
    case A2_SW_RD_80COL: return status_(A2_80VIDEO);
    case A2_SW_TAPEIN: return status_(A2_CASSETTE_IN);
    case A2_SW_PB0: return status_(A2_PB0);
    case A2_SW_PB1: return status_(A2_PB1);
    case A2_SW_PB2: return status_(A2_PB2);
    case A2_SW_PADDL0: return status_(A2_PDL0_TIMER);
    case A2_SW_PADDL1: return status_(A2_PDL1_TIMER);
    case A2_SW_PADDL2: return status_(A2_PDL2_TIMER);
    case A2_SW_PADDL3: return status_(A2_PDL3_TIMER);
    case A2_SW_RD_DHIRES: return status_(!A2_ANN3);
    default: return 0x00;
    }
}

// The addresses of $C000-$C07F that no switch answers on a read: nothing
// drives the data bus there. ($C077 is the clock's, which reads $00.)
constexpr unsigned UNDRIVEN[][2] = {{0xC041, 0xC04E}, {0xC068, 0xC068}, {0xC06A, 0xC06F},
                                    {0xC071, 0xC076}, {0xC078, 0xC07D}};

bool undriven_switch_(unsigned a) {
    for (const auto &r : UNDRIVEN)
        if (a >= r[0] && a <= r[1]) return true;
    return false;
}

// Cycles into the current frame, 0 to 17029, moving the frame start on by
// whole frames.
uint32_t frame_position_(uint32_t *start) {
    uint32_t t = static_cast<uint32_t>(A2_CLOCK) - *start;
    if (t >= VBL_FRAME_CYCLES) {
        *start += t - t % VBL_FRAME_CYCLES;
        t %= VBL_FRAME_CYCLES;
    }
    return t;
}

} // namespace

unsigned char a2_iou_peek(unsigned short addr) {
    if (common_access_(addr)) return 0x00;
    switch (addr) {
    case A2_SW_KBD: return a2_iou_kbd_read();
    case A2_SW_RD_VBL: return status_(a2_iou_vbl());
    default: break;
    }
    if (addr >= SLOT1_IO) return a2_iou_card_read(addr);
    if (undriven_switch_(addr)) return a2_iou_floating_bus();
    return status_read_(addr);
}

unsigned char a2_iou_safe_read(unsigned short addr) {
    if (addr == A2_SW_KBD) return A2_KEYBOARD;
    if (addr == A2_SW_RD_VBL) {
        uint32_t start = vbl_frame_start;
        return status_(frame_position_(&start) < VBL_DISPLAY_CYCLES);
    }
    if (addr >= SLOT1_IO) return a2_slot_io(addr).peek == nullptr ? a2_iou_floating_bus() : 0x00;
    if (undriven_switch_(addr)) return a2_iou_floating_bus();
    return status_read_(addr);
}

void a2_iou_poke(unsigned short addr, unsigned char ch) {
    if (common_access_(addr)) return;
    switch (addr) {
    case A2_SW_80COL_OFF: A2_80VIDEO = 0; return;
    case A2_SW_80COL_ON: A2_80VIDEO = 1; return;
    case A2_SW_ALTCHAR_OFF: A2_ALTCHAR = 0; return;
    case A2_SW_ALTCHAR_ON: A2_ALTCHAR = 1; return;
    case A2_SW_CLOCK: a2_clock_command(ch); return;
    default: break;
    }
    if (addr >= SLOT1_IO) {
        const A2SlotIo &io = a2_slot_io(addr);
        if (io.poke) io.poke(addr, ch);
    }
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
    return (frame_position_(&vbl_frame_start) + VBL_FRAME_CYCLES - 1) % VBL_FRAME_CYCLES;
}

unsigned char a2_iou_floating_bus(void) { return a2_video_floating_byte(a2_iou_read_frame_cycle()); }

uint32_t a2_iou_frame_start(void) { return vbl_frame_start; }
void a2_iou_set_frame_start(uint32_t start) { vbl_frame_start = start; }

int a2_iou_vbl(void) {
    A2_VBL = frame_position_(&vbl_frame_start) < VBL_DISPLAY_CYCLES ? 1 : 0;
    return A2_VBL;
}

void a2_iou_poll_timers(void) {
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
