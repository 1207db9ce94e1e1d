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
#include "a2mockingboard.h"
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
// The speaker's samples of the frame, 64-192.
unsigned char a2_spk[A2_SOUND_BUFFER];
int a2_spk_len;

// The Mockingboard, mixed into the one channel: both chips' samples as
// the card hands them over, their sum in 1/256ths of the output's 8-bit
// step (each chip's three channels at full level swing A2_CHIP_SWING
// steps), and a DC blocker, so a chip resting at a level is silence.
constexpr int32_t A2_CHIP_SWING = 96;
constexpr int32_t A2_DC_POLE = 32580;   // /32768: about 20 Hz at 22050 Hz
float a2_chip_l[A2_SOUND_BUFFER], a2_chip_r[A2_SOUND_BUFFER];
int32_t a2_chip[A2_SOUND_BUFFER];
int a2_chip_len;
bool a2_chips_on;                  // the card renders for us
bool a2_chips_fresh;               // no sample of theirs seen since
uint32_t a2_chip_last[2];          // the bits of each chip's last sample
int32_t a2_dc_x1, a2_dc_y1;
bool a2_dc_settled = true;         // the blocker's output is 0: nothing to add

// Levels 0-255 into a2_out in the device's format.
void put_(const unsigned char *v, int n) {
  const int each = a2_bytes * a2_channels;
  const int room = (static_cast<int>(sizeof a2_out) - a2_out_len) / each;
  if (n > room) n = room;
  if (each == 1) {   // what was asked for: the levels as they are
    std::memcpy(a2_out + a2_out_len, v, static_cast<size_t>(n));
    a2_out_len += n;
    return;
  }
  for (int i = 0; i < n; i++)
    for (int c = 0; c < a2_channels; c++) {
      if (a2_bytes == 1) {
        a2_out[a2_out_len++] = v[i];
      } else {   // 16-bit signed, little-endian
        const int s = (v[i] - 128) * 256;
        a2_out[a2_out_len++] = static_cast<unsigned char>(s & 0xFF);
        a2_out[a2_out_len++] = static_cast<unsigned char>((s >> 8) & 0xFF);
      }
    }
}

void emit_(void) {
  if (a2_spk_len == A2_SOUND_BUFFER) return;
  a2_spk[a2_spk_len++] = static_cast<unsigned char>(A2_SOUND_LOW + static_cast<int>(a2_high * A2_SOUND_SPAN / A2_CPU_HZ));
}

void chips_off_(void) {
  if (a2_chips_on) a2_mb_audio_rate(0, static_cast<uint32_t>(A2_CLOCK));
  a2_chips_on = false;
  a2_chip_len = 0;
  a2_dc_settled = true;
  a2_dc_y1 = 0;
}

int32_t chip_sum_(int i) {
  return (a2_sound_q16(a2_chip_l[i]) + a2_sound_q16(a2_chip_r[i])) * A2_CHIP_SWING >> 8;
}

// The frame's chip samples, summed, after those waiting in a2_chip; false
// when they held the level the blocker has already taken out (nothing to
// mix, and nothing is worked out for them).
bool take_chips_(void) {
  const uint32_t now = static_cast<uint32_t>(A2_CLOCK);
  if (!a2_mb_installed()) {
    chips_off_();
    return false;
  }
  if (!a2_chips_on) {   // from now, at the device's rate
    a2_mb_audio_rate(a2_rate, now);
    a2_chips_on = true;
    a2_chips_fresh = true;
    a2_chip_len = 0;
    a2_dc_settled = true;
    a2_dc_y1 = 0;
    return false;
  }
  const int room = A2_SOUND_BUFFER - a2_chip_len;
  const int n = a2_mb_audio_take(a2_chip_l, a2_chip_r, room, now);
  if (n <= 0) return !a2_dc_settled;
  if (a2_chips_fresh) {
    // The blocker starts as if the chips had rested at their first level.
    a2_chips_fresh = false;
    a2_dc_x1 = chip_sum_(0);
    a2_chip_last[0] = a2_sound_bits(a2_chip_l[0]);
    a2_chip_last[1] = a2_sound_bits(a2_chip_r[0]);
  }
  // Steady: each sample as the one before it (memcmp does that in words
  // at a time), the first as the last one seen.
  const size_t rest = sizeof(float) * static_cast<size_t>(n - 1);
  const bool steady = a2_dc_settled && a2_sound_bits(a2_chip_l[0]) == a2_chip_last[0] &&
                      a2_sound_bits(a2_chip_r[0]) == a2_chip_last[1] &&
                      std::memcmp(a2_chip_l, a2_chip_l + 1, rest) == 0 &&
                      std::memcmp(a2_chip_r, a2_chip_r + 1, rest) == 0;
  a2_chip_last[0] = a2_sound_bits(a2_chip_l[n - 1]);
  a2_chip_last[1] = a2_sound_bits(a2_chip_r[n - 1]);
  if (steady) return false;
  for (int i = 0; i < n; i++) a2_chip[a2_chip_len + i] = chip_sum_(i);
  a2_chip_len += n;
  return true;
}

// The speaker's samples with the chips added, into a2_out.
void mix_(bool chips) {
  if (!chips) {
    put_(a2_spk, a2_spk_len);
    // What the chips made is taken as heard: they held their level.
    a2_chip_len = 0;
    return;
  }
  const int n = a2_spk_len;
  const int32_t hold = a2_chip_len > 0 ? a2_chip[a2_chip_len - 1] : a2_dc_x1;
  int32_t x1 = a2_dc_x1, y1 = a2_dc_y1;
  for (int i = 0; i < n; i++) {
    const int32_t x = i < a2_chip_len ? a2_chip[i] : hold;
    y1 = x - x1 + static_cast<int32_t>((int64_t{y1} * A2_DC_POLE) >> 15);
    x1 = x;
    const int v = a2_spk[i] + (y1 >> 8);
    a2_spk[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  put_(a2_spk, n);
  a2_dc_x1 = x1;
  a2_dc_y1 = y1;
  // Under a step from silence and resting: settled.
  a2_dc_settled = y1 > -256 && y1 < 256 && hold == x1;
  if (a2_dc_settled) a2_dc_y1 = 0;
  // The few the chips are ahead wait for the next frame.
  const int left = a2_chip_len > n ? a2_chip_len - n : 0;
  for (int i = 0; i < left; i++) a2_chip[i] = a2_chip[n + i];
  a2_chip_len = left;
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
  chips_off_();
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
  mix_(take_chips_());
  a2_spk_len = 0;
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
  a2_spk_len = 0;
  chips_off_();
}

uint32_t a2_sound_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

int32_t a2_sound_q16(float f) {
  const uint32_t b = a2_sound_bits(f);
  if (b == 0 || (b >> 31) != 0) return 0;   // nothing below silence
  const int e = static_cast<int>((b >> 23) & 0xFF);
  if (e >= 127) return 1 << 16;             // full level and beyond
  const int shift = 134 - e;                // mantissa * 2^(e - 150) * 2^16
  if (shift >= 24) return 0;
  return static_cast<int32_t>(((b & 0x7FFFFF) | 0x800000) >> shift);
}

int a2_sound_rate(void) { return a2_rate; }
int a2_sound_channels(void) { return a2_channels; }
int a2_sound_bytes(void) { return a2_bytes; }
