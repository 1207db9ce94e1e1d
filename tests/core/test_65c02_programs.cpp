// The two public processor test programs on a flat 64 KiB RAM bus. Each
// ends on a JMP * loop: at its success address when every check passed,
// anywhere else at the first failed check.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Loads a public test program; empty when it loaded, else why not. A
// missing program is a skip that says so on standard error too, so that a
// run without the shared test data never passes quietly.
std::string load(const std::string &name) {
    const std::string path = std::string(A2_TESTDATA_DIR) + "/cpu/" + name;
    FILE *f = std::fopen(path.c_str(), "rb");
    std::string why;
    if (!f) {
        why = "public CPU test program " + path + " is missing (" + std::strerror(errno) +
              "): the processor is NOT checked against it. Put the shared test data at " A2_TESTDATA_DIR
              " (CI always has it) or configure with -DA2_TESTDATA_DIR=DIR";
    } else {
        const size_t n = std::fread(mem, 1, kMemSize, f);
        std::fclose(f);
        if (n != kMemSize) why = "public CPU test program " + path + " is " + std::to_string(n) + " bytes, not 65536";
    }
    if (!why.empty()) std::fprintf(stderr, "SKIPPED: %s\n", why.c_str());
    return why;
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

// The executor as a machine's batch runs it: registers of its own with N
// and Z kept lazily, the rare instructions in place, and each instruction
// fetched in place unless it would run past $FFFF.
struct LazyState {
    c02_regs_lazy r;
    uint32_t clock;
};
LazyState lazy;

struct LazyBus {
    static constexpr bool parks = false;
    static constexpr bool apart = false;
    static constexpr bool words = false;
    static constexpr bool low_pages = false;
    static constexpr bool fetched = false;
    c02_regs_lazy &regs() const { return lazy.r; }
    uint8_t rd(uint16_t a) const { return mem[a]; }
    void wr(uint16_t a, uint8_t v) const { mem[a] = v; }
    void tick(uint32_t cycles) const { lazy.clock += cycles; }
};

struct LazyFetchedBus : LazyBus {
    static constexpr bool fetched = true;
    const uint8_t *ip;
    uint8_t code(int n) const { return ip[n]; }
};

Outcome run_lazy(uint64_t limit) {
    lazy.r = c02_regs_lazy{kStart, 0, 0, 0, C02_S_POWERON, 0, 0};
    c02_set_p(lazy.r, C02_P_POWERON);
    lazy.clock = 0;
    uint64_t n = 0;
    while (n < limit) {
        const uint16_t before = lazy.r.pc;
        if (before <= 0xFFFD) c02_step(LazyFetchedBus{{}, mem + before});
        else c02_step(LazyBus{});
        ++n;
        if (lazy.r.pc == before) break;
    }
    return {lazy.r.pc, n};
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

// Loads the program and runs it on one of the buses to its trap.
void expect_success(const Program &p, Outcome (*runner)(uint64_t)) {
    const std::string why = load(p.file);
    if (!why.empty()) GTEST_SKIP() << why;
    const Outcome o = runner(kLimit);
    char where[8];
    std::snprintf(where, sizeof where, "$%04X", o.pc);
    EXPECT_EQ(o.pc, p.success) << p.file << " stopped at " << where << " after " << o.instructions;
}

TEST_P(Programs, ReachesSuccessThroughPointers) { expect_success(GetParam(), run<false>); }

TEST_P(Programs, ReachesSuccessThroughStaticBus) { expect_success(GetParam(), run<true>); }

TEST_P(Programs, ReachesSuccessWithLazyFlagsAndFetchedOperands) { expect_success(GetParam(), run_lazy); }

INSTANTIATE_TEST_SUITE_P(Cpu, Programs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program> &info) {
                             return info.index == 0 ? std::string("Functional") : std::string("Extended");
                         });

}  // namespace
