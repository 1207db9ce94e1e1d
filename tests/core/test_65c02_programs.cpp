// The two public processor test programs on a flat 64 KiB RAM bus. Each
// ends on a JMP * loop: at its success address when every check passed,
// anywhere else at the first failed check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "65c02.h"
#include "65c02_core.h"

namespace {

constexpr uint32_t kMemSize = 65536;
constexpr uint16_t kStart = 0x0400;
uint8_t mem[kMemSize];

uint8_t flat_peek(uint16_t a) { return mem[a]; }
void flat_poke(uint16_t a, uint8_t v) { mem[a] = v; }

bool load(const std::string &name) {
    const std::string path = std::string(A2_TESTDATA_DIR) + "/cpu/" + name;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(mem, 1, kMemSize, f);
    std::fclose(f);
    return n == kMemSize;
}

struct Outcome {
    uint16_t pc;
    uint64_t instructions;
};

// Runs until an instruction leaves PC where it was (the JMP * trap), or a
// generous limit is reached.
template <bool Static>
Outcome run(uint64_t limit) {
    c02_clear();
    C02_PC = kStart;
    int32_t clock = 0;
    uint64_t n = 0;
    while (n < limit) {
        const uint16_t before = C02_PC;
        if (Static)
            c02_exec_static<flat_peek, flat_poke>(&clock);
        else
            c02_exec(flat_peek, flat_poke, &clock);
        ++n;
        if (C02_PC == before) break;
    }
    return {C02_PC, n};
}

struct Program {
    const char *file;
    uint16_t success;
};

void PrintTo(const Program &p, std::ostream *os) { *os << p.file; }

constexpr Program kPrograms[] = {
    {"6502_functional_test.bin", 0x3469},
    {"65C02_extended_opcodes_test_no_nops.bin", 0x24F1},
};

constexpr uint64_t kLimit = 200000000;

class Programs : public ::testing::TestWithParam<Program> {};

TEST_P(Programs, ReachesSuccessThroughPointers) {
    const Program p = GetParam();
    if (!load(p.file)) GTEST_SKIP() << p.file << " not found in " << A2_TESTDATA_DIR "/cpu/";
    const Outcome o = run<false>(kLimit);
    char where[8];
    std::snprintf(where, sizeof where, "$%04X", o.pc);
    EXPECT_EQ(o.pc, p.success) << p.file << " stopped at " << where << " after " << o.instructions;
}

TEST_P(Programs, ReachesSuccessThroughStaticBus) {
    const Program p = GetParam();
    if (!load(p.file)) GTEST_SKIP() << p.file << " not found in " << A2_TESTDATA_DIR "/cpu/";
    const Outcome o = run<true>(kLimit);
    char where[8];
    std::snprintf(where, sizeof where, "$%04X", o.pc);
    EXPECT_EQ(o.pc, p.success) << p.file << " stopped at " << where << " after " << o.instructions;
}

INSTANTIATE_TEST_SUITE_P(Cpu, Programs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program> &info) {
                             return info.index == 0 ? std::string("Functional") : std::string("Extended");
                         });

}  // namespace
