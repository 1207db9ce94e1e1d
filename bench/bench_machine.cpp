// bench_machine - the whole machine through its run loop, a2_run.
//
// Writes a tiny APPLE2E.ROM into a scratch directory, starts the machine
// there, and runs a fixed number of emulated cycles. The ROM's reset code
// copies a busy loop into main RAM at $0800 and jumps to it; the loop
// touches zero page, the stack (PHA/PLA, JSR/RTS) and the text page.
//
//   bench_machine [cycles]          wall-clock speed (default 20000000)
//
// Host instructions per emulated cycle, the whole process counted at two
// cycle counts so that start-up and the reset code's copy loop drop out:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg1.out bench_machine 1000000
//   (the same with 6000000 into /tmp/cg6.out)
//   (total Ir of cg6 - total Ir of cg1) / 5000000
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "a2main.h"
#include "a2vars.h"

namespace {

constexpr unsigned ROM_BASE = 0xC000;
constexpr unsigned RESET_CODE = 0xF000;
constexpr unsigned LOOP_IMAGE = 0xF100;

// Reset: copy the loop image to $0800 and run it.
const std::vector<unsigned char> RESET = {
    0xA2, 0x00,        // LDX #0
    0xBD, 0x00, 0xF1,  // LDA $F100,X
    0x9D, 0x00, 0x08,  // STA $0800,X
    0xE8,              // INX
    0xD0, 0xF7,        // BNE $F002
    0x4C, 0x00, 0x08,  // JMP $0800
};

// The busy loop, as it runs at $0800.
const std::vector<unsigned char> LOOP = {
    0xE6, 0x00,        // $0800 INC $00
    0xA5, 0x00,        // $0802 LDA $00
    0x48,              // $0804 PHA
    0x68,              // $0805 PLA
    0x9D, 0x00, 0x04,  // $0806 STA $0400,X
    0xBD, 0x00, 0x04,  // $0809 LDA $0400,X
    0x20, 0x20, 0x08,  // $080C JSR $0820
    0xE8,              // $080F INX
    0xD0, 0xEE,        // $0810 BNE $0800
    0x4C, 0x00, 0x08,  // $0812 JMP $0800
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // $0815-$081F
    0x60,              // $0820 RTS
};

bool write_rom(const char *name) {
    std::vector<unsigned char> rom(A2_ROM_SIZE, 0xEA);
    for (size_t i = 0; i < RESET.size(); i++) rom[RESET_CODE - ROM_BASE + i] = RESET[i];
    for (size_t i = 0; i < LOOP.size(); i++) rom[LOOP_IMAGE - ROM_BASE + i] = LOOP[i];
    rom[0x3FFC] = RESET_CODE & 0xFF;
    rom[0x3FFD] = RESET_CODE >> 8;
    FILE *fp = std::fopen(name, "wb");
    if (!fp) return false;
    const bool ok = std::fwrite(rom.data(), 1, rom.size(), fp) == rom.size();
    return std::fclose(fp) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t cycles = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 20000000u;

    char tmpl[] = "/tmp/a2benchXXXXXX";
    const char *dir = mkdtemp(tmpl);
    char old[4096];
    if (!dir || !getcwd(old, sizeof old) || chdir(dir) != 0) {
        std::fprintf(stderr, "bench_machine: no scratch directory\n");
        return 1;
    }
    const bool written = write_rom("APPLE2E.ROM");
    if (written) a2_init(1);
    std::remove("APPLE2E.ROM");
    if (chdir(old) != 0 || rmdir(dir) != 0 || !written) {
        std::fprintf(stderr, "bench_machine: scratch directory trouble\n");
        return 1;
    }

    const auto t0 = std::chrono::steady_clock::now();
    // The machine's own run loop, in batches of a frame, no hooks.
    const A2RunResult r = a2_run(cycles - static_cast<uint32_t>(A2_CLOCK), cycles, A2RunHooks{});
    const uint64_t steps = r.instructions;
    if (static_cast<uint32_t>(A2_CLOCK) < cycles) {
        std::fprintf(stderr, "bench_machine: the cycle counter does not advance\n");
        return 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    if (A2_MAIN[0x0400] == 0 && A2_MAIN[0x04FF] == 0) {
        std::fprintf(stderr, "bench_machine: the loop never reached the text page\n");
        return 1;
    }
    std::printf("cycles %u, instructions %llu, %.2f cycles/instruction\n",
                static_cast<unsigned>(A2_CLOCK), static_cast<unsigned long long>(steps),
                static_cast<double>(static_cast<uint32_t>(A2_CLOCK)) / static_cast<double>(steps));
    std::printf("%.3f s, %.1f emulated MHz\n", secs, static_cast<uint32_t>(A2_CLOCK) / secs / 1e6);
    return 0;
}
