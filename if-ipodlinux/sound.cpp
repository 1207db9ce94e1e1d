// sound.cpp - speaker samples for the OSS device (see sound.h).
#include "sound.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__has_include)
#if __has_include(<sys/soundcard.h>)
#include <sys/soundcard.h>
#define A2_HAVE_OSS 1
#elif __has_include(<linux/soundcard.h>)
#include <linux/soundcard.h>
#define A2_HAVE_OSS 1
#endif
#endif

#include <cerrno>
#include <cstring>

#include "a2machine.h"
#include "a2vars.h"

namespace {

constexpr int A2_SOUND_LOW = 64, A2_SOUND_SPAN = 128;   // 64-192 for low to high
constexpr int A2_SOUND_BUFFER = 4096;                    // samples; over a frame's worth

int a2_dsp = -1;
int a2_rate = A2_SOUND_RATE, a2_channels = 1, a2_bytes = 1;
int a2_level;           // the speaker as the samples last saw it
uint32_t a2_clock;      // up to where samples are made
// The sample being made, in ticks: a cycle is a2_rate ticks, a sample
// A2_CPU_HZ of them, so no division is needed to cut the spans.
uint64_t a2_filled, a2_high;
unsigned char a2_out[A2_SOUND_BUFFER * 4];
int a2_out_len;

void emit_(void) {
  const int v = A2_SOUND_LOW + static_cast<int>(a2_high * A2_SOUND_SPAN / A2_CPU_HZ);
  if (a2_out_len + a2_bytes * a2_channels > static_cast<int>(sizeof a2_out)) return;
  for (int c = 0; c < a2_channels; c++) {
    if (a2_bytes == 1) {
      a2_out[a2_out_len++] = static_cast<unsigned char>(v);
    } else {   // 16-bit signed, little-endian
      const int s = (v - 128) * 256;
      a2_out[a2_out_len++] = static_cast<unsigned char>(s & 0xFF);
      a2_out[a2_out_len++] = static_cast<unsigned char>((s >> 8) & 0xFF);
    }
  }
}

// The speaker at a2_level from a2_clock up to `clock`.
void advance_(uint32_t clock) {
  uint64_t ticks = uint64_t{static_cast<uint32_t>(clock - a2_clock)} * static_cast<uint64_t>(a2_rate);
  a2_clock = clock;
  while (a2_filled + ticks >= A2_CPU_HZ) {
    const uint64_t take = A2_CPU_HZ - a2_filled;
    if (a2_level) a2_high += take;
    emit_();
    ticks -= take;
    a2_filled = a2_high = 0;
  }
  a2_filled += ticks;
  if (a2_level) a2_high += ticks;
}

}  // namespace

bool a2_sound_open(const char *path, std::string &err) {
  a2_sound_close();
  a2_dsp = ::open(path, O_WRONLY | O_NONBLOCK);
  if (a2_dsp < 0) {
    err = std::strerror(errno);
    return false;
  }
  a2_rate = A2_SOUND_RATE;
  a2_channels = 1;
  a2_bytes = 1;
#ifdef A2_HAVE_OSS
  // A device answers with what it took; a pipe refuses, and gets as asked.
  int fmt = AFMT_U8;
  if (::ioctl(a2_dsp, SNDCTL_DSP_SETFMT, &fmt) == 0) a2_bytes = fmt == AFMT_S16_LE ? 2 : 1;
  int ch = 1;
  if (::ioctl(a2_dsp, SNDCTL_DSP_CHANNELS, &ch) == 0 && ch == 2) a2_channels = 2;
  int rate = A2_SOUND_RATE;
  if (::ioctl(a2_dsp, SNDCTL_DSP_SPEED, &rate) == 0 && rate > 0) a2_rate = rate;
#endif
  a2_sound_resync();
  return true;
}

void a2_sound_close(void) {
  if (a2_dsp >= 0) ::close(a2_dsp);
  a2_dsp = -1;
}

bool a2_sound_on(void) { return a2_dsp >= 0; }

void a2_sound_toggle(void *) {
  if (a2_dsp < 0) return;
  advance_(static_cast<uint32_t>(A2_CLOCK));
  a2_level = A2_SPEAKER ? 1 : 0;
}

void a2_sound_frame(void) {
  if (a2_dsp < 0) return;
  advance_(static_cast<uint32_t>(A2_CLOCK));
  if (a2_out_len == 0) return;
  // Whatever the device cannot take now is dropped: the machine runs on.
  const ssize_t n = ::write(a2_dsp, a2_out, static_cast<size_t>(a2_out_len));
  (void)n;
  a2_out_len = 0;
}

void a2_sound_resync(void) {
  a2_clock = static_cast<uint32_t>(A2_CLOCK);
  a2_level = A2_SPEAKER ? 1 : 0;
  a2_filled = a2_high = 0;
  a2_out_len = 0;
}

int a2_sound_rate(void) { return a2_rate; }
int a2_sound_channels(void) { return a2_channels; }
int a2_sound_bytes(void) { return a2_bytes; }
