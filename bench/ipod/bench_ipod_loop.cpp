// bench_ipod_loop - the iPod front end's loop at 1x on the headless Nano-X
// backend, whose waits return at once (so it runs as fast as it can): one
// event poll, one slice of the machine and the frame rule (a video frame,
// 17030 cycles) per pass, the pacer's arithmetic, frames drawn into the
// pixmap and copied to the window.
//
// The machine runs a CPU-bound loop in main RAM (load, add, store, index,
// branch) with the screen in 40-column text, low resolution or high
// resolution, so every frame is drawn in full. Only the loop is counted
// under callgrind (run with --collect-atstart=no; see run-callgrind.sh).
//
//   bench_ipod_loop [cycles] [text|gr|hgr|dhgr|tone] [draw | -- iipod options...]
// "tone" is text with a program that toggles the speaker every 508 cycles
// instead of the RAM loop: with "-- --dsp /dev/null" it measures what the
// sound costs. "chips" is text and the RAM loop with a Mockingboard's two
// chips sounding three tones each: with "-- --mockingboard --dsp
// /dev/null" it measures what mixing them in costs (and without --dsp,
// what the card costs while nobody listens).
// With "draw" only frames are drawn, one per 17030 cycles asked for, and
// the machine does not run: the cost of drawing on its own. After "--" the
// rest goes to the front end's command line (disks, for measuring memory).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef A2_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "65c02.h"
#include "a2mockingboard.h"
#include "a2vars.h"
#include "iipod.h"
#include "ifvars.h"
#include "video.h"
#include "nanox_headless.h"

namespace {

constexpr uint16_t A2_BENCH_ORG = 0x0800;

// $0800 LDX #$00
// $0802 LDA $1000,X   ADC #$01   STA $1000,X   INX   BNE $0802
// $080C INY           JMP $0800
constexpr unsigned char A2_BENCH_PROGRAM[] = {
    0xA2, 0x00, 0xBD, 0x00, 0x10, 0x69, 0x01, 0x9D, 0x00, 0x10,
    0xE8, 0xD0, 0xF5, 0xC8, 0x4C, 0x00, 0x08};

// $0800 LDA $C030   LDX #100   DEX   BNE $0805   JMP $0800
constexpr unsigned char A2_BENCH_TONE[] = {0xAD, 0x30, 0xC0, 0xA2, 100, 0xCA, 0xD0, 0xFD, 0x4C, 0x00, 0x08};

}  // namespace

int main(int argc, char **argv) {
  long cycles = argc > 1 ? std::atol(argv[1]) : 20000000;
  const char *mode = argc > 2 ? argv[2] : "text";
  if (cycles <= 0) cycles = 20000000;

  char arg0[] = "iipod";
  std::vector<char *> args = {arg0};
  for (int i = 4; i < argc; i++)
    if (std::strcmp(argv[3], "--") == 0) args.push_back(argv[i]);
  args.push_back(nullptr);
  if (!a2_iipod_start(static_cast<int>(args.size()) - 1, args.data())) return 1;

  if (std::strcmp(mode, "tone") == 0)
    std::memcpy(A2_MAIN + A2_BENCH_ORG, A2_BENCH_TONE, sizeof A2_BENCH_TONE);
  else
    std::memcpy(A2_MAIN + A2_BENCH_ORG, A2_BENCH_PROGRAM, sizeof A2_BENCH_PROGRAM);
  // Something on every page the frame shows.
  for (int i = 0x400; i < 0x800; i++) A2_MAIN[i] = static_cast<unsigned char>(i * 7);
  for (int i = 0x2000; i < 0x4000; i++) A2_MAIN[i] = static_cast<unsigned char>(i * 13);
  for (int i = 0x2000; i < 0x4000; i++) A2_AUX[i] = static_cast<unsigned char>(i * 5);
  if (std::strcmp(mode, "chips") == 0 && a2_mb_installed()) {
    for (A2Ay &ay : a2_mb_ay) {
      const unsigned char regs[][2] = {{0, 0x40}, {1, 1}, {2, 0xC0}, {3, 0}, {4, 0x20}, {5, 2},
                                       {7, 0x38}, {8, 12}, {9, 10}, {10, 8}};
      for (const auto &r : regs) a2_ay_write(ay, r[0], r[1]);
    }
  }
  const bool text = std::strcmp(mode, "text") == 0 || std::strcmp(mode, "tone") == 0 || std::strcmp(mode, "chips") == 0;
  A2_GRAPHICS = !text;
  A2_HIRES = std::strcmp(mode, "hgr") == 0 || std::strcmp(mode, "dhgr") == 0;
  A2_80VIDEO = std::strcmp(mode, "dhgr") == 0;
  A2_ANN3 = std::strcmp(mode, "dhgr") != 0;
  A2_MIXED = 0;
  C02_PC = A2_BENCH_ORG;
  C02_P |= C02_FLAG_I;

  if (argc > 3 && std::strcmp(argv[3], "draw") == 0) {
    long frames = cycles / A2_FRAME_CYCLES;
    auto t0 = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < frames; i++) a2_do_draw();
    CALLGRIND_TOGGLE_COLLECT;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("mode %s\ncycles %ld\nframes %ld\nseconds %.3f\n", mode,
                frames * A2_FRAME_CYCLES, frames, secs);
    return 0;
  }

  int32_t vbl = A2_CLOCK;
  int32_t start = A2_CLOCK;
  long frames0 = nx_headless_window_copies();
  long passes = 0;
  auto t0 = std::chrono::steady_clock::now();
  CALLGRIND_TOGGLE_COLLECT;
  // Passes in blocks, so the clock check stays out of the loop itself.
  while (static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) - static_cast<uint32_t>(start)) <
         cycles) {
    int32_t before = A2_CLOCK;
    a2_iipod_loop(&vbl, 100);
    passes += 100;
    if (A2_CLOCK == before) {
      std::puts("the processor does not advance the clock");
      return 1;
    }
  }
  CALLGRIND_TOGGLE_COLLECT;
  auto t1 = std::chrono::steady_clock::now();
  double secs = std::chrono::duration<double>(t1 - t0).count();
  long ran = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) - static_cast<uint32_t>(start));
  long frames = nx_headless_window_copies() - frames0;
  std::printf("mode %s\ncycles %ld\npasses %ld\nframes %ld\nseconds %.3f\nemulated MHz %.1f\n",
              mode, ran, passes, frames, secs, ran / secs / 1e6);
  return 0;
}
