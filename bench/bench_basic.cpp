// bench_basic - the ROM's BASIC on the Rugg/Feldman benchmarks BM1-BM7 and
// a garbage collection with many live strings, in emulated cycles.
//
// Powers the machine up with the built system ROM only, enters the BASIC
// at its cold start, types each program at the "]" prompt through the
// keyboard latch, then RUN, and counts the cycles from the Return of RUN
// until the BASIC waits for a key again. Seconds are cycles at the IIe's
// 1,020,484 a second, set beside the figures quoted for Applesoft on a
// 1 MHz Apple II. The collection case fills an array with 1000 strings,
// leaves garbage behind them, and times the direct command X=FRE(0).
//
//   bench_basic [ROM directory]     (default: the build's bin directory)
//
// The counts do not depend on the host: run it once after a change to the
// interpreter and compare.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2vars.h"

namespace {

constexpr uint16_t KEYIN = 0xFD1B;     // the monitor's keyboard wait loop
constexpr uint16_t BASIC_COLD = 0xE000;
constexpr uint32_t BUDGET = 400000000;  // cycles allowed for one wait
constexpr double CLOCK_HZ = 1020484.0;


// Runs until the program waits at KEYIN with the latch empty; the cycles
// it took go to *cycles. False when the budget ran out first.
bool wait_for_key(uint32_t *cycles) {
    A2RunHooks hooks;
    hooks.step = [](void *) -> bool { return C02_PC == KEYIN && !(A2_KEYBOARD & 0x80); };
    const A2RunResult r = a2_run(BUDGET, 0, hooks);
    if (cycles != nullptr) *cycles = r.cycles;
    return r.stopped;
}

// Types the text, a key each time the BASIC waits for one; the cycles of
// the wait after the last key go to *last.
bool type(const std::string &text, uint32_t *last = nullptr) {
    for (char k : text) {
        if (!wait_for_key(nullptr)) return false;
        a2_key_down(k);
    }
    return wait_for_key(last);
}

bool start(const std::string &rom_dir) {
    const std::string sys = rom_dir + "/APPLE2E.ROM";
    const char *paths[A2_ROM_COUNT] = {};
    paths[A2_ROM_SYSTEM] = sys.c_str();
    if (!a2_power_on(paths, 1).ok()) {
        std::fprintf(stderr, "bench_basic: cannot read %s\n", sys.c_str());
        return false;
    }
    if (!wait_for_key(nullptr)) return false;  // the monitor's prompt
    C02_PC = BASIC_COLD;
    return wait_for_key(nullptr);
}

struct Program {
    const char *name;
    double applesoft;  // seconds, as quoted for Applesoft at 1 MHz
    std::vector<const char *> lines;
};

// The programs as they are usually printed; BM2-BM7 each grow the one
// before by a line or two.
const std::vector<Program> PROGRAMS = {
    {"BM1", 1.3, {"100 PRINT \"S\"", "200 FOR K=1 TO 1000", "300 NEXT K", "700 PRINT \"E\"", "800 END"}},
    {"BM2", 8.5,
     {"100 PRINT \"S\"", "200 K=0", "300 K=K+1", "400 IF K<1000 GOTO 300", "700 PRINT \"E\"", "800 END"}},
    {"BM3", 16.0,
     {"100 PRINT \"S\"", "200 K=0", "300 K=K+1", "340 A=K/K*K+K-K", "400 IF K<1000 GOTO 300",
      "700 PRINT \"E\"", "800 END"}},
    {"BM4", 17.8,
     {"100 PRINT \"S\"", "200 K=0", "300 K=K+1", "340 A=K/2*3+4-5", "400 IF K<1000 GOTO 300",
      "700 PRINT \"E\"", "800 END"}},
    {"BM5", 19.1,
     {"100 PRINT \"S\"", "200 K=0", "300 K=K+1", "340 A=K/2*3+4-5", "350 GOSUB 820",
      "400 IF K<1000 GOTO 300", "700 PRINT \"E\"", "800 END", "820 RETURN"}},
    {"BM6", 28.6,
     {"100 PRINT \"S\"", "200 K=0", "250 DIM M(5)", "300 K=K+1", "340 A=K/2*3+4-5", "350 GOSUB 820",
      "360 FOR L=1 TO 5", "380 NEXT L", "400 IF K<1000 GOTO 300", "700 PRINT \"E\"", "800 END",
      "820 RETURN"}},
    {"BM7", 44.8,
     {"100 PRINT \"S\"", "200 K=0", "250 DIM M(5)", "300 K=K+1", "340 A=K/2*3+4-5", "350 GOSUB 820",
      "360 FOR L=1 TO 5", "370 M(L)=A", "380 NEXT L", "400 IF K<1000 GOTO 300", "700 PRINT \"E\"",
      "800 END", "820 RETURN"}},
};

bool run_program(const Program &p) {
    if (!type("NEW\r")) return false;
    for (const char *l : p.lines)
        if (!type(std::string(l) + "\r")) return false;
    uint32_t cycles = 0;
    if (!type("RUN\r", &cycles)) return false;
    const double s = cycles / CLOCK_HZ;
    std::printf("%-4s %11u cycles %7.2f s   Applesoft %5.1f s  %s\n", p.name, static_cast<unsigned>(cycles), s,
                p.applesoft, s <= p.applesoft ? "at or below" : "SLOWER");
    return true;
}

// 1000 live strings in an array, with as much garbage between them (each
// A$(I) is assigned twice), then one collection.
bool run_collection() {
    if (!type("NEW\r")) return false;
    if (!type("DIM A$(999):FOR I=0 TO 999:A$(I)=STR$(I):A$(I)=\"S\"+STR$(I):NEXT\r")) return false;
    uint32_t cycles = 0;
    if (!type("X=FRE(0)\r", &cycles)) return false;
    std::printf("FRE(0), 1000 strings %11u cycles %7.2f s   goal under 2000000 cycles  %s\n",
                static_cast<unsigned>(cycles), cycles / CLOCK_HZ, cycles < 2000000 ? "met" : "MISSED");
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string rom_dir = argc > 1 ? argv[1] : A2_ROM_DIR;
    if (!start(rom_dir)) {
        std::fprintf(stderr, "bench_basic: the BASIC did not reach its prompt\n");
        return 1;
    }
    for (const Program &p : PROGRAMS)
        if (!run_program(p)) {
            std::fprintf(stderr, "bench_basic: %s did not come back to the prompt\n", p.name);
            return 1;
        }
    if (!run_collection()) {
        std::fprintf(stderr, "bench_basic: the collection case did not come back to the prompt\n");
        return 1;
    }
    return 0;
}
