// bench_cpu - the processor alone, unthrottled, on a flat 64 KiB RAM bus.
//
// Runs the public 6502 functional test program (A2_TESTDATA_DIR/cpu/, or the
// file named by --program) from $0400 and prints emulated instructions,
// cycles, host time and emulated MHz, once through c02_exec with function
// pointers and once through c02_exec_static.
//
//   bench_cpu                      both buses, to the program's end
//   bench_cpu --instructions N     exactly N instructions, for callgrind
//   bench_cpu --static             c02_exec_static only (--pointers: c02_exec only)
//
// Host instructions per emulated instruction: run two counts and divide
// the difference of the totals by the difference of the counts, so that
// start-up and the copy of the image drop out:
//   valgrind --tool=callgrind bench_cpu --pointers --instructions 1000000
//   valgrind --tool=callgrind bench_cpu --pointers --instructions 3000000
// The totals include this program's own loop (about 6 instructions per
// call). For the processor alone, with the bus functions it calls, add
//   --toggle-collect='c02_exec(*'
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "65c02.h"
#include "65c02_core.h"

namespace {

constexpr uint32_t kMemSize = 65536;
constexpr uint16_t kStart = 0x0400;
constexpr uint64_t kRunLimit = 200000000;  // far beyond the program's ~30 million
uint8_t mem[kMemSize];
uint8_t image[kMemSize];

uint8_t flat_peek(uint16_t a) { return mem[a]; }
void flat_poke(uint16_t a, uint8_t v) { mem[a] = v; }

// The program's end is a JMP * loop: PC unchanged by an instruction. With a
// fixed count the loop simply runs on, and the loop itself stays lean.
template <bool Static>
void step(int32_t *clock) {
    if (Static)
        c02_exec_static<flat_peek, flat_poke>(clock);
    else
        c02_exec(flat_peek, flat_poke, clock);
}

template <bool Static>
uint64_t run(uint64_t count, bool to_end, int32_t *clock) {
    if (!to_end) {
        for (uint64_t n = count; n; --n) step<Static>(clock);
        return count;
    }
    uint64_t n = 0;
    while (n < count) {
        const uint16_t before = C02_PC;
        step<Static>(clock);
        ++n;
        if (C02_PC == before) break;
    }
    return n;
}

void measure(bool is_static, uint64_t count, bool to_end) {
    std::memcpy(mem, image, kMemSize);
    c02_clear();
    C02_PC = kStart;
    int32_t clock = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t n = is_static ? run<true>(count, to_end, &clock) : run<false>(count, to_end, &clock);
    const auto t1 = std::chrono::steady_clock::now();
    const double secs = std::chrono::duration<double>(t1 - t0).count();
    const uint32_t cycles = static_cast<uint32_t>(clock);
    std::printf("%-16s %12llu instructions %12lu cycles %8.3f s %9.1f emulated MHz  (PC $%04X)\n",
                is_static ? "c02_exec_static" : "c02_exec", static_cast<unsigned long long>(n),
                static_cast<unsigned long>(cycles), secs, secs > 0 ? cycles / secs / 1e6 : 0.0, C02_PC);
}

}  // namespace

int main(int argc, char **argv) {
    std::string program = std::string(A2_TESTDATA_DIR) + "/cpu/6502_functional_test.bin";
    uint64_t count = kRunLimit;
    bool to_end = true, pointers = true, statics = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--instructions") && i + 1 < argc) {
            count = std::strtoull(argv[++i], nullptr, 10);
            to_end = false;
        } else if (!std::strcmp(argv[i], "--program") && i + 1 < argc) {
            program = argv[++i];
        } else if (!std::strcmp(argv[i], "--static")) {
            pointers = false;
        } else if (!std::strcmp(argv[i], "--pointers")) {
            statics = false;
        } else {
            std::fprintf(stderr, "usage: %s [--instructions N] [--static|--pointers] [--program FILE]\n", argv[0]);
            return 2;
        }
    }
    FILE *f = std::fopen(program.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", program.c_str());
        return 1;
    }
    const size_t got = std::fread(image, 1, kMemSize, f);
    std::fclose(f);
    if (got != kMemSize) {
        std::fprintf(stderr, "%s: expected a 64 KiB image\n", program.c_str());
        return 1;
    }
    if (pointers) measure(false, count, to_end);
    if (statics) measure(true, count, to_end);
    return 0;
}
