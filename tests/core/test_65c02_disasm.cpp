// The disassembler and trace dumps: exact texts, and the bus reads they make.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "65c02.h"

namespace {

// The tests in this namespace share this flat 64 KiB memory. A uint16_t address can't index
// outside it.
uint8_t mem[65536];
std::vector<uint16_t> reads;

// Logs each address before returning the byte, so a test can check the order and repetition of
// reads as well as the text they produce. The log only grows until clear_all empties it.
uint8_t rec_peek(uint16_t a) {
    reads.push_back(a);
    return mem[a];
}

// Collects what a dump writes to a stream.
template <class F>
std::string capture(F write) {
    // Without a temporary file the returned marker matches none of the expected texts, so a
    // comparison fails with a readable reason.
    FILE *fp = std::tmpfile();
    if (!fp) return "<no tmpfile>";
    write(fp);
    std::string out;
    // A stream that was just written must be repositioned before it is read. Rewinding also makes
    // the read start at the first byte of the dump.
    std::rewind(fp);
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    std::fclose(fp);
    return out;
}

// Call this before placing bytes or setting registers, since it wipes memory and the read log and
// calls c02_clear. Skipping it would let one row's reads run into the next row's.
void clear_all() {
    std::memset(mem, 0, sizeof mem);
    reads.clear();
    c02_clear();
}

// One instruction and its expected text. `bytes` is placed at `addr`, while `memory` holds extra
// address and value pairs, used for the pointers that indirect modes follow.
struct DisasmCase {
    const char *name;
    uint16_t addr;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    uint8_t x, y;
    const char *line;
};

TEST(Disasm, Lines) {
    // Branch targets count from the next instruction and wrap at 16 bits: BNE at $FFF0 with $7F
    // gives $FFF0 + 2 + $7F = $0071, and BBS7, three bytes long, gives $0900 + 3 - $10 = $08F3.
    // Braces show the address after indexing or indirection. For LDA ($3C),Y the pointer $2000
    // plus Y of $10 gives $2010, and a zero page index stays in its page, so $F0 + $20 gives
    // $0010.
    const DisasmCase rows[] = {
        {"BRK", 0x0800, {0x00, 0x42}, {}, 0, 0, "00 42       BRK #$42\n"},
        {"undefined, one byte", 0x0800, {0x03}, {}, 0, 0, "03          ???\n"},
        {"undefined, two bytes", 0x0800, {0x02, 0x30}, {}, 0, 0, "02 30       ???\n"},
        {"undefined, three bytes", 0x0800, {0xDC, 0x30, 0xC0}, {}, 0, 0, "DC 30 C0    ???\n"},
        {"NOP", 0x0800, {0xEA}, {}, 0, 0, "EA          NOP\n"},
        {"LDA #", 0x0803, {0xA9, 0x41}, {}, 0, 0, "A9 41       LDA #$41\n"},
        {"BNE to itself", 0x0805, {0xD0, 0xFE}, {}, 0, 0, "D0 FE       BNE $0805\n"},
        {"BBR0", 0x0807, {0x0F, 0x80, 0x10}, {}, 0, 0, "0F 80 10    BBR0 #$80,$081A\n"},
        {"JMP (abs)", 0x0800, {0x6C, 0xFE, 0xBF}, {}, 0, 0, "6C FE BF    JMP ($BFFE)    {$0000}\n"},
        {"LDA (zp),Y", 0x0800, {0xB1, 0x3C}, {{0x3C, 0x00}, {0x3D, 0x20}}, 0, 0x10,
         "B1 3C       LDA ($3C),Y    {$2010}\n"},
        {"JSR", 0x0800, {0x20, 0x58, 0xFC}, {}, 0, 0, "20 58 FC    JSR $FC58\n"},
        {"BNE forward wraps", 0xFFF0, {0xD0, 0x7F}, {}, 0, 0, "D0 7F       BNE $0071\n"},
        {"BNE backward wraps", 0x0000, {0xD0, 0x80}, {}, 0, 0, "D0 80       BNE $FF82\n"},
        {"ASL A has no operand", 0x0800, {0x0A}, {}, 0, 0, "0A          ASL\n"},
        {"WAI", 0x0800, {0xCB}, {}, 0, 0, "CB          WAI\n"},
        {"STA zp", 0x0800, {0x85, 0x06}, {}, 0, 0, "85 06       STA $06\n"},
        {"LDA abs", 0x0800, {0xAD, 0x00, 0xC0}, {}, 0, 0, "AD 00 C0    LDA $C000\n"},
        {"LDA abs,X", 0x0800, {0xBD, 0x00, 0xC0}, {}, 0x05, 0, "BD 00 C0    LDA $C000,X    {$C005}\n"},
        {"LDA abs,Y", 0x0800, {0xB9, 0xFF, 0xFF}, {}, 0, 0x02, "B9 FF FF    LDA $FFFF,Y    {$0001}\n"},
        {"JMP (abs,X)", 0x0800, {0x7C, 0x00, 0x10}, {{0x1002, 0xCD}, {0x1003, 0xAB}}, 0x02, 0,
         "7C 00 10    JMP ($1000,X)  {$ABCD}\n"},
        {"LDA zp,X wraps", 0x0800, {0xB5, 0xF0}, {}, 0x20, 0, "B5 F0       LDA $F0,X      {$0010}\n"},
        {"LDX zp,Y", 0x0800, {0xB6, 0x10}, {}, 0, 0x01, "B6 10       LDX $10,Y      {$0011}\n"},
        {"ORA (zp)", 0x0800, {0x12, 0x20}, {{0x20, 0x34}, {0x21, 0x12}}, 0, 0, "12 20       ORA ($20)      {$1234}\n"},
        {"EOR (zp,X)", 0x0800, {0x41, 0x20}, {{0x22, 0x78}, {0x23, 0x56}}, 0x02, 0,
         "41 20       EOR ($20,X)    {$5678}\n"},
        {"SMB5", 0x0800, {0xD7, 0x44}, {}, 0, 0, "D7 44       SMB5 $44\n"},
        {"BBS7 backwards", 0x0900, {0xFF, 0x12, 0xF0}, {}, 0, 0, "FF 12 F0    BBS7 #$12,$08F3\n"},
    };
    for (const DisasmCase &r : rows) {
        clear_all();
        // The extra bytes go in first, so the instruction wins if the two overlap.
        for (const auto &m : r.memory) mem[m.first] = m.second;
        // The cast wraps the sum to 16 bits, which keeps the index inside mem for an instruction
        // that crosses $FFFF.
        for (size_t i = 0; i < r.bytes.size(); ++i) mem[static_cast<uint16_t>(r.addr + i)] = r.bytes[i];
        C02_X = r.x;
        C02_Y = r.y;
        EXPECT_EQ(capture([&](FILE *fp) { c02_disasm(fp, rec_peek, r.addr); }), r.line) << r.name;
    }
}

// The operand bytes are read for the byte column and again for the text;
// pointers are followed, the data at the effective address never read.
TEST(Disasm, BusReads) {
    // In the first row $0800 and $0801 fill the byte column, $0801 is read again for the text, and
    // $003C and $003D supply the pointer. BBR0 reads its branch offset at $0802 before its zero
    // page byte at $0801, although the text prints them the other way round.
    const struct {
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> reads;
    } rows[] = {
        {{0xB1, 0x3C}, {0x0800, 0x0801, 0x0801, 0x003C, 0x003D}},
        {{0xA9, 0x41}, {0x0800, 0x0801, 0x0801}},
        {{0x0F, 0x80, 0x10}, {0x0800, 0x0801, 0x0802, 0x0802, 0x0801}},
        {{0xD0, 0x10}, {0x0800, 0x0801, 0x0801}},
        {{0xAD, 0x00, 0xC0}, {0x0800, 0x0801, 0x0802, 0x0801, 0x0802}},
        {{0xEA}, {0x0800}},
    };
    for (const auto &r : rows) {
        clear_all();
        for (size_t i = 0; i < r.bytes.size(); ++i) mem[0x0800 + i] = r.bytes[i];
        // The text is dropped here; capture only supplies a stream, and the log is what gets
        // compared.
        capture([&](FILE *fp) { c02_disasm(fp, rec_peek, 0x0800); });
        EXPECT_EQ(reads, r.reads) << "opcode " << int(r.bytes[0]);
    }
}

// No clear_all is needed, because every register that is printed is set here and memory plays no
// part.
TEST(Dump, RegistersText) {
    C02_A = 0x41;
    C02_X = 0x05;
    C02_Y = 0x10;
    C02_S = 0xFD;
    C02_P = 0x24;
    C02_PC = 0x0800;
    EXPECT_EQ(capture([](FILE *fp) { c02_dumpreg(fp); }), "A=41 X=05 Y=10 S=FD P=24    0800- ");
}

TEST(Dump, EmptyStackReadsNothing) {
    clear_all();
    C02_S = 0xFF;
    // Eight slots of three characters plus a three-character gap make 27, so the column keeps its
    // width when the stack is empty.
    EXPECT_EQ(capture([](FILE *fp) { c02_dumpstack(fp, rec_peek, 8); }), std::string(27, ' '));
    EXPECT_TRUE(reads.empty());
}

TEST(Dump, StackShowsOccupiedSlotsOnly) {
    clear_all();
    mem[0x01FF] = 0x12;
    mem[0x01FE] = 0x34;
    mem[0x01FD] = 0x56;
    // S points at the next free slot, so $FD means that $01FF and $01FE are occupied. The $56 at
    // $01FD must be neither shown nor read. Slots are listed from $01FF downwards, oldest push
    // first.
    C02_S = 0xFD;
    EXPECT_EQ(capture([](FILE *fp) { c02_dumpstack(fp, rec_peek, 4); }), "12 34          ");
    EXPECT_EQ(reads, (std::vector<uint16_t>{0x01FF, 0x01FE}));
}

TEST(Dump, FullTraceLine) {
    clear_all();
    mem[0x01FF] = 0x12;
    mem[0x01FE] = 0x34;
    mem[0x0800] = 0xBD;
    mem[0x0801] = 0x00;
    mem[0x0802] = 0xC0;
    C02_A = 0x41;
    C02_X = 0x05;
    C02_Y = 0x10;
    C02_S = 0xFD;
    C02_P = 0x24;
    C02_PC = 0x0800;
    // The full trace uses eight stack slots: two filled, six blank, then the gap. X of $05 turns
    // $C000 into $C005.
    const std::string expect = "12 34 " + std::string(6 * 3, ' ') + "   " +
                               "A=41 X=05 Y=10 S=FD P=24    0800- " + "BD 00 C0    " + "LDA $C000,X    {$C005}\n";
    EXPECT_EQ(capture([](FILE *fp) { c02_dump(fp, rec_peek); }), expect);
}

TEST(Dump, JumpTraceOnlyForJmpAndJsr) {
    // The last row has $4C, the JMP opcode, as an operand, so a match on anything but the first
    // byte would show up.
    const struct {
        std::vector<uint8_t> bytes;
        bool traced;
    } rows[] = {
        {{0x4C, 0x00, 0x20}, true},  {{0x6C, 0x00, 0x20}, true}, {{0x7C, 0x00, 0x20}, true},
        {{0x20, 0x58, 0xFC}, true},  {{0xEA}, false},            {{0x60}, false},
        {{0xA9, 0x4C}, false},
    };
    for (const auto &r : rows) {
        clear_all();
        for (size_t i = 0; i < r.bytes.size(); ++i) mem[0x0800 + i] = r.bytes[i];
        C02_PC = 0x0800;
        const std::string out = capture([](FILE *fp) { c02_dumpjump(fp, rec_peek); });
        if (r.traced) {
            // The full dump serves as the expected text, so this row fails if either call changes
            // the registers or memory that the line shows. Its reads join the same log, which is
            // why reads are checked only in the other branch.
            const std::string line = capture([](FILE *fp) { c02_dump(fp, rec_peek); });
            EXPECT_EQ(out, line) << "opcode " << int(r.bytes[0]);
        } else {
            EXPECT_EQ(out, "") << "opcode " << int(r.bytes[0]);
            EXPECT_EQ(reads, std::vector<uint16_t>{0x0800}) << "only the opcode is read";
        }
    }
}

// Mnemonics: three capital letters, four for the bit instructions, "XXX"
// for undefined opcodes; a few landmarks of the table.
TEST(Disasm, MnemonicTable) {
    // In these rows mode -1 goes with instructions that take no operand text, -2 with undefined
    // opcodes and -10 with the BBR and BBS branches.
    const struct {
        uint8_t op;
        const char *mnemonic;
        int mode;
    } rows[] = {
        {0x00, "BRK", 0},  {0x0A, "ASL", -1}, {0x1A, "INC", -1}, {0x3A, "DEC", -1}, {0x89, "BIT", 0},
        {0x9C, "STZ", 1},  {0x9E, "STZ", 2},  {0xBE, "LDX", 3},  {0x6C, "JMP", 4},  {0x7C, "JMP", 5},
        {0x96, "STX", 8},  {0xB2, "LDA", 9},  {0x80, "BRA", 12}, {0xCB, "WAI", -1}, {0xDB, "STP", -1},
        {0x77, "RMB7", 6}, {0x87, "SMB0", 6}, {0x5F, "BBR5", -10}, {0xAF, "BBS2", -10},
        {0x02, "XXX", -2}, {0x5C, "XXX", -2}, {0xFC, "XXX", -2}, {0x44, "XXX", -2}, {0xEB, "XXX", -2},
    };
    for (const auto &r : rows) {
        EXPECT_STREQ(c02_disasm_ilut[r.op], r.mnemonic) << int(r.op);
        EXPECT_EQ(c02_disasm_amlut[r.op], r.mode) << int(r.op);
    }
    int undefined = 0;
    for (int op = 0; op < 256; ++op) {
        const char *m = c02_disasm_ilut[op];
        const size_t n = std::strlen(m);
        EXPECT_TRUE(n == 3 || n == 4) << op;
        // Only the first three characters must be capitals, because the fourth is the bit number,
        // as in RMB7.
        for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(m[i] >= 'A' && m[i] <= 'Z') << op;
        if (!std::strcmp(m, "XXX")) ++undefined;
    }
    // This leaves 256 - 44 = 212 opcodes with a real mnemonic. Defining or dropping an opcode in
    // the table changes the count.
    EXPECT_EQ(undefined, 44);
}

}  // namespace
