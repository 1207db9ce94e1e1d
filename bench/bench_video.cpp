// Frame extraction and decoding speed: one frame of each kind, many times.
// Run under `valgrind --tool=callgrind` for instruction counts per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "a2vars.h"
#include "a2video.h"

namespace {

// Holds 24 rows of 80 bytes, enough for the 80-column copy; the 40-column copy and the double
// lores decode share it.
unsigned char text_buf[1920];
unsigned char hgr_buf[7680];
unsigned char frame[15360];

// Taking the callable as its own type lets the compiler inline it, so little but the loop is added
// to the measured time.
template <class F>
void time_it(const char *name, int frames, F f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
    std::printf("%-28s %8.2f us/frame\n", name, us);
}

}  // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    // The fixed seed gives the same memory contents, and so the same checksum, on each run with
    // the same C library.
    std::srand(1);
    for (auto &b : A2_MAIN) b = static_cast<unsigned char>(std::rand());
    for (auto &b : A2_AUX) b = static_cast<unsigned char>(std::rand());
    time_it("text 40 copy", frames, [] { a2_memcpy_text_buffer(text_buf, 0); });
    time_it("text 80 copy", frames, [] { a2_memcpy_text_buffer(text_buf, 2); });
    // Works on what the 80-column copy above left in the buffer, so the order of these two calls
    // matters.
    time_it("double lores decode", frames, [] { a2_decode_dlr_buffer(text_buf); });
    time_it("hires copy", frames, [] { a2_memcpy_hires_buffer(hgr_buf, 0); });
    time_it("hires decode", frames, [] { a2_decode_hgr_buffer(frame, hgr_buf); });
    time_it("double hires copy", frames, [] { a2_memcpy_hires_buffer(frame, 2); });
    // The decode writes over its own source, so each pass copies afresh; subtract the copy time
    // above to get the decode alone.
    time_it("double hires decode in place", frames, [] {
        a2_memcpy_hires_buffer(frame, 2);
        a2_decode_dhr_buffer(frame, frame);
    });
    unsigned sum = 0;
    for (unsigned char b : frame) sum += b;
    std::printf("checksum %u\n", sum);
    return 0;
}
