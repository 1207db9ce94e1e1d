// Full-resolution render speed: one 560 x 384 frame of each kind of display,
// many times. The desktop front end draws 60 of them a second.
// Run under `valgrind --tool=callgrind` for instruction counts per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "a2render.h"
#include "a2vars.h"
#include "a2video.h"

namespace {

struct Mode {
    const char *name;
    int graphics, mixed, hires, v80, ann3;
};

constexpr Mode MODES[] = {
    {"text 40", 0, 0, 0, 0, 1},       {"text 80", 0, 0, 0, 1, 1},
    {"lores", 1, 0, 0, 0, 1},         {"lores mixed", 1, 1, 0, 0, 1},
    {"double lores", 1, 0, 0, 1, 0},  {"hires", 1, 0, 1, 0, 1},
    {"hires mixed", 1, 1, 1, 0, 1},   {"double hires", 1, 0, 1, 1, 0},
};

}  // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 500;
    std::srand(1);
    for (auto &b : A2_MAIN) b = static_cast<unsigned char>(std::rand());
    for (auto &b : A2_AUX) b = static_cast<unsigned char>(std::rand());
    std::vector<uint8_t> rgba(A2_RENDER_BYTES);
    for (const Mode &m : MODES) {
        A2_GRAPHICS = m.graphics, A2_MIXED = m.mixed, A2_HIRES = m.hires;
        A2_80VIDEO = m.v80, A2_ANN3 = m.ann3, A2_PAGE2 = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) a2_render_screen(rgba.data(), 0, i & 1);
        const auto t1 = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
        std::printf("%-16s %8.1f us/frame\n", m.name, us);
    }
    unsigned sum = 0;
    for (uint8_t b : rgba) sum += b;
    std::printf("checksum %u\n", sum);
    return 0;
}
