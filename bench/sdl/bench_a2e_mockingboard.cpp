// bench_a2e_mockingboard: the Mockingboard playing mbtune.dsk (a timer-1
// tune on both chips, a speaker click a note) through a2e's own sound path
// (speaker resampler, the chips' samples, the stereo mix, the queue
// policy), without SDL.
//
//   bench_a2e_mockingboard paced [SECONDS]
//     at real speed, slices of a frame held to the host's clock as a2e
//     holds them, into a device that drains 48000 frames a second of host
//     time from 40 ms of silence queued at the start: prints the slices
//     that found the queue empty (underruns) and the share of a core used.
//   bench_a2e_mockingboard cycles N card|nocard sound|quiet
//     N cycles flat out, for bench/rows.sh's callgrind counts: with the card
//     playing, or with none (the program says so and idles in a loop as the
//     player's main program does, and the bench clicks the speaker on the
//     tune's beat as the player would); with a2e's sound path (speaker, chips
//     rendered, the stereo mix) or with no sound at all, as a2run runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "a2iou.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2mockingboard.h"
#include "a2slots.h"
#include "a2vars.h"
#include "a2drivebay.h"
#include "a2e_pacing.h"
#include "a2e_speaker.h"
#include "a2roms.h"
#include "a2saves.h"

using namespace a2e;

namespace {

constexpr int RATE = 48000;
constexpr int MB_SLOT = 4;

SpeakerResampler speaker(A2E_CPU_HZ, RATE);
ChipMix chips(RATE);
std::vector<int16_t> mono(RATE), stereo(2 * RATE);
std::vector<float> left(RATE), right(RATE);
int last_speaker = 0;
bool sound = true;

// The tune clicks the speaker at each new row; with no card the program
// stops, so the bench clicks for it on the same beat (rows of 15-45 timer
// ticks of 17032 cycles), and the no-card row pays the same speaker work
// as the card's (a2e's resampler; the core's own $C030 access, once a
// row, is left out).
constexpr int ROW_TICKS[] = {15, 15, 15, 15, 30, 30, 15, 15, 30, 15, 15, 15, 45};
constexpr uint32_t TICK_CYCLES = 17032;
bool beat = false;
uint32_t next_click = 0;
size_t click_row = 0;

void clicks_to(uint32_t now) {
  while (static_cast<int32_t>(now - next_click) > 0) {
    last_speaker = !last_speaker;
    speaker.edge(next_click, last_speaker);
    next_click += ROW_TICKS[click_row] * TICK_CYCLES;
    click_row = (click_row + 1) % (sizeof ROW_TICKS / sizeof ROW_TICKS[0]);
  }
}

// One slice as a2e runs it, the samples mixed as a2e mixes them; returns
// the frames made.
size_t slice() {
  A2RunHooks hooks;
  hooks.speaker = [](void *) {
    const int s = a2_speaker_output();
    if (s == last_speaker) return;
    last_speaker = s;
    if (sound) speaker.edge(static_cast<uint32_t>(A2_CLOCK), s);
  };
  a2_run(A2E_SLICE_CYCLES, A2E_SLICE_CYCLES, hooks);
  if (!sound) return 0;
  if (beat) clicks_to(static_cast<uint32_t>(A2_CLOCK));
  speaker.advance(static_cast<uint32_t>(A2_CLOCK));
  for (;;) {
    const int n = a2_mb_audio_take(left.data(), right.data(), RATE, static_cast<uint32_t>(A2_CLOCK));
    if (n <= 0) break;
    chips.add(left.data(), right.data(), static_cast<size_t>(n));
  }
  const size_t n = speaker.take(mono.data(), mono.size());
  chips.mix(mono.data(), n, stereo.data());
  return n;
}

bool boot(bool card) {
  a2_machine = a2_machine_default();
  const char *why = nullptr;
  if (!a2_machine_set(a2_machine, MB_SLOT, card ? "mockingboard" : "none", &why)) {
    std::fprintf(stderr, "bench_a2e_mockingboard: %s\n", why);
    return false;
  }
  const A2RomSet roms = a2_find_roms(A2_ROM_DIR, "").set;
  a2_boot_with_roms(roms, 1);
  const std::string tune = std::string(A2_ROM_DIR) + "/mbtune.dsk";
  std::string err;
  if (!a2_bay_insert(A2_SAVE_FLOPPY1, tune.c_str(), true, err)) {
    std::fprintf(stderr, "bench_a2e_mockingboard: %s\n", err.c_str());
    return false;
  }
  a2_boot_with_roms(roms, 0);  // power cycled with the disk in: it boots
  last_speaker = a2_speaker_output();
  speaker.reset(static_cast<uint32_t>(A2_CLOCK), last_speaker);
  chips.reset();
  a2_mb_audio_rate(sound && card ? RATE : 0, static_cast<uint32_t>(A2_CLOCK));
  beat = !card;
  next_click = static_cast<uint32_t>(A2_CLOCK) + ROW_TICKS[0] * TICK_CYCLES;
  click_row = 1;
  return true;
}

int paced(int seconds) {
  if (!boot(true)) return 1;
  using clock = std::chrono::steady_clock;
  AudioPolicy policy(A2E_AUDIO_PREFILL, A2E_AUDIO_MAX_QUEUE);
  policy.after_slice(true, 0);  // start: the prefill
  double queued = static_cast<double>(A2E_AUDIO_PREFILL);
  const auto t0 = clock::now();
  auto last = t0;
  auto next = t0;
  double busy = 0;
  const int slices = seconds * 60;
  for (int i = 0; i < slices; i++) {
    const auto b0 = clock::now();
    const size_t made = slice();
    const auto now = clock::now();
    busy += std::chrono::duration<double>(now - b0).count();
    // The device drained in real time since the last look.
    queued -= std::chrono::duration<double>(now - last).count() * RATE;
    last = now;
    if (queued < 0) queued = 0;
    const AudioPolicy::Step step = policy.after_slice(true, static_cast<size_t>(queued));
    if (step == AudioPolicy::Step::feed) queued += static_cast<double>(made);
    // Held to 1.0205 MHz: the next slice starts one slice's time on.
    next += std::chrono::nanoseconds(static_cast<int64_t>(1e9 * A2E_SLICE_CYCLES / A2_CPU_HZ));
    std::this_thread::sleep_until(next);
  }
  const double real = std::chrono::duration<double>(clock::now() - t0).count();
  std::printf("Mockingboard tune at 1x, %d s: %lu slices, %lu underruns, %.2f%% of one core\n", seconds,
              policy.slices(), policy.underruns(), 100.0 * busy / real);
  return 0;
}

int cycles(unsigned long long n, const char *card, const char *with) {
  sound = std::strcmp(with, "sound") == 0;
  if (!boot(std::strcmp(card, "card") == 0)) return 1;
  const uint32_t start = static_cast<uint32_t>(A2_CLOCK);
  while (static_cast<uint32_t>(A2_CLOCK) - start < n) slice();
  std::printf("%llu cycles, %s, %s\n", n, card, with);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "paced") == 0) return paced(argc > 2 ? std::atoi(argv[2]) : 10);
  if (argc >= 5 && std::strcmp(argv[1], "cycles") == 0)
    return cycles(std::strtoull(argv[2], nullptr, 10), argv[3], argv[4]);
  std::fprintf(stderr, "usage: bench_a2e_mockingboard paced [SECONDS] | cycles N card|nocard sound|quiet\n");
  return 2;
}
