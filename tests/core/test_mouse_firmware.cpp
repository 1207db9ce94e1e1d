// The mouse card's firmware (MOUSE.ROM) driven as a paint program drives
// it: the ID bytes looked at, each entry found through the offset table at
// $Cn12-$Cn19 and called with X = $Cn, Y = $n0, the answers read from the
// slot's screen holes, and an IRQ handler that calls SERVEMOUSE and
// READMOUSE at each vertical blank. The machine is a flat 64K with the card
// in slot 5: enough for the firmware, which touches only its registers,
// the holes and the system ROM's RTS at $FF58.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2machine.h"
#include "a2mouse.h"

namespace {

constexpr int SLOT = 5;
constexpr uint16_t ROM = 0xC000 + 0x100 * SLOT;
constexpr uint16_t IO = 0xC080 + 0x10 * SLOT;
// Slot 5's screen holes, as the documentation lists them.
constexpr uint16_t X_LO = 0x0478 + SLOT, X_HI = 0x0578 + SLOT, Y_LO = 0x04F8 + SLOT, Y_HI = 0x05F8 + SLOT;
constexpr uint16_t STATUS = 0x0778 + SLOT, MODE = 0x07F8 + SLOT;
// Slot 0's holes carry CLAMPMOUSE's bounds.
constexpr uint16_t MIN_LO = 0x0478, MAX_LO = 0x04F8, MIN_HI = 0x0578, MAX_HI = 0x05F8;
enum Entry { SETMOUSE, SERVEMOUSE, READMOUSE, CLEARMOUSE, POSMOUSE, CLAMPMOUSE, HOMEMOUSE, INITMOUSE };

uint8_t mem[0x10000];

uint8_t peek(uint16_t a) {
    if ((a & 0xFFF0) == IO) return a2_mouse_io_read(a & 0x0F);
    return mem[a];
}
void poke(uint16_t a, uint8_t v) {
    if ((a & 0xFFF0) == IO) a2_mouse_io_write(a & 0x0F, v);
    else if (a < 0xC000) mem[a] = v;
}

class MouseFirmware : public ::testing::Test {
 protected:
    void SetUp() override {
        std::fill(std::begin(mem), std::end(mem), 0);
        const std::string path = std::string(A2_ROM_DIR) + "/MOUSE.ROM";
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        ASSERT_EQ(std::fread(mem + ROM, 1, 256, f), 256u);
        std::fclose(f);
        mem[0xFF58] = 0x60;  // the system ROM's IORTS
        // JMP ($0008): the trampoline a program calls an entry through.
        mem[0x0300] = 0x6C, mem[0x0301] = 0x08, mem[0x0302] = 0x00;
        a2_mouse_power_on();
        c02_clear();
        C02_S = 0xFF;
        C02_P = C02_FLAG_I;
    }

    // Code that calls an entry as a program does, then keeps P in $06.
    static void emit_call(std::vector<uint8_t> &c, Entry e, uint8_t a) {
        const uint16_t table = static_cast<uint16_t>(ROM + 0x12 + e);
        const std::vector<uint8_t> seq = {
            0xAD, static_cast<uint8_t>(table), static_cast<uint8_t>(table >> 8),  // LDA $Cn12+e
            0x85, 0x08,                                                          // STA $08
            0xA9, static_cast<uint8_t>(ROM >> 8), 0x85, 0x09,                    // LDA #$Cn, STA $09
            0xA9, a,                                                             // LDA #a
            0xA2, static_cast<uint8_t>(ROM >> 8), 0xA0, static_cast<uint8_t>(SLOT << 4),  // LDX #$Cn, LDY #$n0
            0x20, 0x00, 0x03,                                                    // JSR $0300
            0x08, 0x68, 0x85, 0x06,                                              // PHP, PLA, STA $06
        };
        c.insert(c.end(), seq.begin(), seq.end());
    }

    // Runs one call to its end (a JMP to itself); returns the carry.
    bool call(Entry e, uint8_t a = 0) {
        std::vector<uint8_t> c;
        emit_call(c, e, a);
        c.insert(c.end(), {0x4C, 0x00, 0x00});
        const uint16_t at = 0x0800;
        const uint16_t end = static_cast<uint16_t>(at + c.size() - 3);
        c[c.size() - 2] = static_cast<uint8_t>(end), c[c.size() - 1] = static_cast<uint8_t>(end >> 8);
        std::copy(c.begin(), c.end(), mem + at);
        C02_PC = at;
        int32_t clock = 0;
        for (int i = 0; i < 1000 && C02_PC != end; i++) c02_exec(peek, poke, &clock);
        EXPECT_EQ(C02_PC, end) << "entry " << e << " did not come back";
        return (mem[0x06] & C02_FLAG_C) != 0;
    }

    static int hole_x() { return static_cast<int16_t>(mem[X_LO] | mem[X_HI] << 8); }
    static int hole_y() { return static_cast<int16_t>(mem[Y_LO] | mem[Y_HI] << 8); }
    static void set_bounds(int lo, int hi) {
        mem[MIN_LO] = static_cast<uint8_t>(lo), mem[MIN_HI] = static_cast<uint8_t>(lo >> 8);
        mem[MAX_LO] = static_cast<uint8_t>(hi), mem[MAX_HI] = static_cast<uint8_t>(hi >> 8);
    }
};

}  // namespace

TEST_F(MouseFirmware, IdBytesAndEntryTable) {
    EXPECT_EQ(mem[ROM + 0x05], 0x38);
    EXPECT_EQ(mem[ROM + 0x07], 0x18);
    EXPECT_EQ(mem[ROM + 0x0B], 0x01);
    EXPECT_EQ(mem[ROM + 0x0C], 0x20);
    EXPECT_EQ(mem[ROM + 0xFB], 0xD6);
    // Eight distinct entries, each inside the page past the table.
    for (int e = 0; e < 8; e++) {
        EXPECT_GT(mem[ROM + 0x12 + e], 0x19) << e;
        for (int f = 0; f < e; f++) EXPECT_NE(mem[ROM + 0x12 + e], mem[ROM + 0x12 + f]) << e << " " << f;
    }
}

TEST_F(MouseFirmware, APaintProgramsSetUpAndPolling) {
    EXPECT_FALSE(call(INITMOUSE));
    EXPECT_EQ(hole_x(), 0);
    EXPECT_EQ(hole_y(), 0);
    // The hi-res screen as the window: 0-279 across, 0-191 down.
    set_bounds(0, 279);
    EXPECT_FALSE(call(CLAMPMOUSE, 0));
    set_bounds(0, 191);
    EXPECT_FALSE(call(CLAMPMOUSE, 1));
    EXPECT_TRUE(call(CLAMPMOUSE, 2)) << "no third axis";
    EXPECT_FALSE(call(SETMOUSE, 0x01));
    EXPECT_EQ(mem[MODE], 0x01);
    EXPECT_TRUE(call(SETMOUSE, 0x10)) << "modes stop at $0F";
    EXPECT_EQ(mem[MODE], 0x01);

    struct Poll {
        int dx, dy;
        bool button;
        int x, y;
        uint8_t status;  // b7 down, b6 down at the last read, b5 moved
    };
    const Poll polls[] = {
        {0, 0, false, 0, 0, 0x00},
        {500, 50, false, 279, 50, 0x20},   // clamped at the right edge
        {-30, 0, true, 249, 50, 0xA0},     // pressed while moving
        {0, 0, true, 249, 50, 0xC0},       // held
        {0, -400, false, 249, 0, 0x60},    // released, clamped at the top
        {0, 0, false, 249, 0, 0x00},
    };
    for (const Poll &p : polls) {
        a2_mouse_host_move(p.dx, p.dy);
        a2_mouse_host_button(p.button);
        EXPECT_FALSE(call(READMOUSE));
        EXPECT_EQ(hole_x(), p.x) << p.dx << "," << p.dy;
        EXPECT_EQ(hole_y(), p.y) << p.dx << "," << p.dy;
        EXPECT_EQ(mem[STATUS], p.status) << p.dx << "," << p.dy;
    }

    // POSMOUSE from the holes; HOMEMOUSE to the window's corner; CLEARMOUSE
    // to 0,0.
    mem[X_LO] = 100, mem[X_HI] = 0, mem[Y_LO] = 20, mem[Y_HI] = 0;
    EXPECT_FALSE(call(POSMOUSE));
    mem[X_LO] = mem[Y_LO] = 0;
    EXPECT_FALSE(call(READMOUSE));
    EXPECT_EQ(hole_x(), 100);
    EXPECT_EQ(hole_y(), 20);
    set_bounds(10, 200);
    EXPECT_FALSE(call(CLAMPMOUSE, 1));
    EXPECT_FALSE(call(HOMEMOUSE));
    EXPECT_EQ(hole_x(), 0);
    EXPECT_EQ(hole_y(), 10);
    set_bounds(0, 191);
    EXPECT_FALSE(call(CLAMPMOUSE, 1));
    a2_mouse_host_move(30, 30);
    EXPECT_FALSE(call(CLEARMOUSE));
    EXPECT_EQ(hole_x(), 0);
    EXPECT_EQ(hole_y(), 0);
    // INITMOUSE takes the clamps back to 0-1023.
    EXPECT_FALSE(call(INITMOUSE));
    a2_mouse_host_move(900, 1500);
    EXPECT_FALSE(call(READMOUSE));
    EXPECT_EQ(hole_x(), 900);
    EXPECT_EQ(hole_y(), 1023);
}

// A main loop with interrupts on and a handler that serves the mouse: in
// VBL mode one interrupt a frame, each reading the position moved since;
// in movement mode interrupts only for the frames after a move; an IRQ
// that was not the mouse's leaves SERVEMOUSE's carry set.
TEST_F(MouseFirmware, InterruptServiceOnTheBlank) {
    // The handler at $0900: SERVEMOUSE; if it was the mouse, keep the
    // status, READMOUSE, count and keep X low; else count the stranger.
    std::vector<uint8_t> h = {0x48, 0xDA, 0x5A};  // PHA PHX PHY
    emit_call(h, SERVEMOUSE, 0);
    h.insert(h.end(), {0xA5, 0x06, 0x29, 0x01});  // LDA $06, AND #1 (the carry)
    const size_t branch = h.size();
    h.insert(h.end(), {0xD0, 0x00});              // BNE stranger
    h.insert(h.end(), {0xAD, static_cast<uint8_t>(STATUS), static_cast<uint8_t>(STATUS >> 8), 0x85, 0x0A});
    emit_call(h, READMOUSE, 0);
    h.insert(h.end(), {0xE6, 0x0B, 0xAD, static_cast<uint8_t>(X_LO), static_cast<uint8_t>(X_LO >> 8), 0x85, 0x0C});
    h.insert(h.end(), {0x80, 0x02});              // BRA out
    h[branch + 1] = static_cast<uint8_t>(h.size() - branch - 2);
    h.insert(h.end(), {0xE6, 0x0D});              // stranger: INC $0D
    h.insert(h.end(), {0x7A, 0xFA, 0x68, 0x40});  // out: PLY PLX PLA RTI
    std::copy(h.begin(), h.end(), mem + 0x0900);
    mem[0xFFFE] = 0x00, mem[0xFFFF] = 0x09;

    // Main: set the mode, CLI, spin.
    std::vector<uint8_t> m;
    emit_call(m, INITMOUSE, 0);
    emit_call(m, SETMOUSE, 0x09);  // on, interrupt every blank
    m.insert(m.end(), {0x58});     // CLI
    const uint16_t spin = static_cast<uint16_t>(0x0800 + m.size());
    m.insert(m.end(), {0x4C, static_cast<uint8_t>(spin), static_cast<uint8_t>(spin >> 8)});
    std::copy(m.begin(), m.end(), mem + 0x0800);
    C02_PC = 0x0800;

    int32_t clock = 0;
    while (C02_PC != spin) c02_exec(peek, poke, &clock);
    uint32_t next_vbl = A2_VIDEO_DISPLAY_CYCLES;
    auto run_frames = [&](int frames, int dx) {
        for (int f = 0; f < frames; f++) {
            a2_mouse_host_move(dx, 0);
            while (static_cast<uint32_t>(clock) < next_vbl) {
                c02_exec(peek, poke, &clock);
                if (a2_mouse_irq()) c02_irq(peek, poke);
            }
            a2_mouse_vbl();
            next_vbl += A2_VIDEO_FRAME_CYCLES;
        }
        // Let the handler of the last blank finish.
        for (int i = 0; i < 400; i++) {
            c02_exec(peek, poke, &clock);
            if (a2_mouse_irq()) c02_irq(peek, poke);
        }
    };

    run_frames(5, 3);
    EXPECT_EQ(mem[0x0B], 5) << "one interrupt a blank";
    EXPECT_EQ(mem[0x0C], 15) << "the position read at the last one";
    EXPECT_EQ(mem[0x0A] & 0x0E, 0x08) << "SERVEMOUSE said VBL";
    EXPECT_EQ(mem[STATUS] & 0x0E, 0x00) << "READMOUSE took the cause away";
    EXPECT_FALSE(a2_mouse_irq());

    // Movement mode: nothing while the mouse rests, one after a move.
    mem[0x0B] = 0;
    C02_P |= C02_FLAG_I;
    mem[0x0800 + 22 + 10] = 0x03;  // the SETMOUSE call's LDA #mode
    C02_PC = static_cast<uint16_t>(0x0800 + 22);
    run_frames(3, 0);
    EXPECT_EQ(mem[MODE], 0x03);
    EXPECT_EQ(mem[0x0B], 0);
    run_frames(1, 7);
    EXPECT_EQ(mem[0x0B], 1);
    EXPECT_EQ(mem[0x0A] & 0x0E, 0x02) << "SERVEMOUSE said movement";
    EXPECT_EQ(mem[0x0C], 22);

    // An interrupt from elsewhere.
    c02_irq(peek, poke);
    for (int i = 0; i < 400; i++) c02_exec(peek, poke, &clock);
    EXPECT_EQ(mem[0x0D], 1);
    EXPECT_EQ(mem[0x0B], 1);
}
