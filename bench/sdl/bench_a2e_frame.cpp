// bench_a2e_frame [SECONDS]: a2e's own work per emulated second, without
// SDL: frames of 17030 cycles through the core's run loop with a hook at
// every speaker toggle, the paste queue checked, the samples resampled, and the
// screen rendered when the watch says it changed. The demo disk (when
// built) is booted and a key pasted each second steps through its screens.
// Prints the host time per emulated second as a share of one core, and
// the emulated MHz of the same loop run flat out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "a2iou.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2render.h"
#include "a2vars.h"
#include "a2drivebay.h"
#include "a2e_pacing.h"
#include "a2e_paste.h"
#include "a2roms.h"
#include "a2saves.h"
#include "a2e_screen.h"
#include "a2e_speaker.h"

using namespace a2e;

namespace {

constexpr int FRAMES_PER_SECOND = 60;
SpeakerResampler speaker(A2E_CPU_HZ, 48000);
PasteQueue paste;
ScreenWatch watch;
std::vector<uint8_t> rgba(A2_RENDER_BYTES);
std::vector<int16_t> samples(48000);
int last_speaker = 0;
long renders = 0;

// One slice as a2e runs it: the core's run loop with a speaker hook, and
// the paste feed looked at every 64 cycles while it has keys.
void frame(bool render) {
  A2RunHooks hooks;
  hooks.speaker = [](void *) {
    const int s = a2_speaker_output();
    if (s == last_speaker) return;
    last_speaker = s;
    speaker.edge(static_cast<uint32_t>(A2_CLOCK), s);
  };
  if (paste.active()) {
    hooks.check_cycles = 64;
    hooks.stop = [](void *) {
      if (paste.active() && (A2_KEYBOARD & A2_KEY_STROBE) == 0) {
        const int k = paste.next(A2_KEYBOARD, true);  // the cost, not the reads, is measured
        if (k >= 0) a2_key_down(static_cast<char>(k));
      }
      return false;
    };
  }
  a2_run(A2E_SLICE_CYCLES, A2E_SLICE_CYCLES, hooks);
  speaker.advance(static_cast<uint32_t>(A2_CLOCK));
  speaker.take(samples.data(), samples.size());
  if (!render) return;
  const int flash = a2_render_flash_phase(A2_CLOCK);
  if (watch.changed(0, flash)) {
    a2_render_screen(rgba.data(), 0, flash);
    renders++;
  }
}

double seconds_of(void (*body)(int), int n) {
  const auto t0 = std::chrono::steady_clock::now();
  body(n);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  a2_boot_with_roms(a2_find_roms(A2_ROM_DIR, "").set, 1);
  const std::string demo = std::string(A2_ROM_DIR) + "/demo.dsk";
  std::string err;
  const bool have_demo = a2_bay_insert(A2_SAVE_FLOPPY1, demo.c_str(), true, err);
  speaker.reset(static_cast<uint32_t>(A2_CLOCK), a2_speaker_output());
  for (int i = 0; i < 2 * FRAMES_PER_SECOND; i++) frame(true);  // boot

  const double real = seconds_of(
      [](int n) {
        for (int i = 0; i < n; i++) {
          if (i % FRAMES_PER_SECOND == 0) paste.set_text(" ");
          frame(true);
        }
      },
      seconds * FRAMES_PER_SECOND);
  const uint32_t c0 = static_cast<uint32_t>(A2_CLOCK);
  const double flat = seconds_of(
      [](int n) {
        for (int i = 0; i < n; i++) frame(false);
      },
      seconds * FRAMES_PER_SECOND * 4);
  const double mhz = static_cast<uint32_t>(A2_CLOCK) - c0;

  std::printf("%s, %d emulated seconds, %ld renders\n", have_demo ? "demo disk" : "no demo disk",
              seconds, renders);
  std::printf("real speed: %.3f ms of host time per emulated second = %.2f%% of one core\n",
              1000.0 * real / seconds, 100.0 * real / seconds);
  std::printf("flat out (no rendering): %.1f emulated MHz\n", mhz / flat / 1e6);
  a2_bay_eject(A2_SAVE_FLOPPY1, true);
  return 0;
}
