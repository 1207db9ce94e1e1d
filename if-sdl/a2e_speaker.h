// a2e_speaker.h - the IIe speaker as audio samples.
//
// The speaker is one bit that each access to $C030 flips; software makes
// sound by flipping it at audio rates. The front end reads the bit after
// every instruction and passes each change with the cycle counter. Each
// output sample is the exact share of its span of processor cycles during
// which the bit was high (area sampling, a box filter that already stops
// most aliasing), then a DC blocker removes the constant level of a speaker
// left high or low, and a two-pole low-pass rounds off what the box lets
// through. A resting speaker therefore settles to silence, and pausing or
// resuming never starts from a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "a2machine.h"

namespace a2e {

// The machine's clock: 14.31818 MHz / 14, with every 65th cycle stretched.
constexpr double A2E_CPU_HZ = A2_CPU_HZ;

// Box integrator: speaker level against cycles in, the mean level of each
// sample span (0.0 to 1.0) out.
class SpeakerBox {
 public:
  SpeakerBox(double cycles_per_second, int sample_rate);
  void reset(uint32_t clock, int level);
  // The level changes to level at clock; spans before it are completed.
  void edge(uint32_t clock, int level, std::vector<float> &out);
  // Completes every span that ends by clock.
  void advance(uint32_t clock, std::vector<float> &out);
  double cycles_per_sample() const { return cps_; }
  uint32_t clock() const { return clock_; }
  int level() const { return level_; }

 private:
  void run(uint32_t clock, std::vector<float> &out);
  double cps_;
  uint32_t clock_ = 0;
  int level_ = 0;
  double filled_ = 0.0;  // cycles of the current span covered
  double high_ = 0.0;    // of those, cycles with the level high
};

// DC blocker and low-pass, mean levels in, signed 16-bit samples out.
class SpeakerFilter {
 public:
  explicit SpeakerFilter(int sample_rate);
  // Starts from silence with the speaker resting at level (0 or 1).
  void reset(int level);
  int16_t step(float mean_level);
  float last() const { return lp2_; }

 private:
  float dc_pole_, lp_coef_;
  float x1_ = 0.0f, y1_ = 0.0f, lp1_ = 0.0f, lp2_ = 0.0f;
};

class SpeakerResampler {
 public:
  SpeakerResampler(double cycles_per_second, int sample_rate);
  void reset(uint32_t clock, int level);
  void edge(uint32_t clock, int level);
  void advance(uint32_t clock);
  // Moves up to max finished samples to out; returns how many.
  size_t take(int16_t *out, size_t max);
  size_t available() const { return ready_.size(); }
  // n samples that take the output from its last value down to silence,
  // for a pause or a change to full speed; then reset before resuming.
  size_t fade_out(int16_t *out, size_t n);

 private:
  void filter_means();
  bool gap(uint32_t clock) const;
  SpeakerBox box_;
  SpeakerFilter filter_;
  std::vector<float> means_;
  std::vector<int16_t> ready_;
  size_t cap_;
  double max_gap_;
};

// The Mockingboard's two chips beside the speaker: stereo frames out, the
// speaker in both channels, chip 1 left and chip 2 right. The chips'
// samples (0.0 to 1.0, a2mockingboard.h) lose their constant level, so a
// chip left sounding a steady level settles to silence as the speaker
// does: the level taken off follows the chip's mean as a one-pole low-pass
// at the speaker blocker's 20 Hz would, but is worked out once a block of
// up to 32 samples (from the block's own mean, to where the low-pass would
// stand at its end) and goes there in a straight line across the block, so
// it never steps; what is left per sample is a subtraction and the sum,
// several frames at a time. Against the one-pole blocker a tone keeps its
// amplitude to within a few tenths of a percent below 500 Hz and 2% above. The chips and the speaker make
// their samples from the same cycles at the same rate, so their counts
// agree but for a sample at a cut; the few the chips are ahead wait for the
// next mix, and a chip behind holds its last value (no step). With no chip
// samples at all (no card) the speaker plays alone in both channels.
class ChipMix {
 public:
  explicit ChipMix(int sample_rate);
  void reset();
  // Chip samples, left and right, in order, each 0.0 to 1.0 (the mix's sums
  // are then known to lie well inside 32 bits).
  void add(const float *left, const float *right, size_t n);
  // n speaker samples in, n stereo frames (2n values) out.
  void mix(const int16_t *speaker, size_t n, int16_t *stereo);
  // n frames that take the chips from their last output down to silence,
  // with the speaker's own fade beside them.
  void fade(const int16_t *speaker, size_t n, int16_t *stereo);
  size_t pending() const { return left_.size(); }
  // Samples a block: the DC level moves once each.
  static constexpr size_t DC_BLOCK = 32;

 private:
  // For a block of b samples, the share of the way to the block's mean
  // the constant level moves.
  float dc_gain_[DC_BLOCK + 1];
  float dc_[2] = {0, 0};  // each chip's constant level, taken off its samples
  float last_[2] = {0, 0};  // the last output of each chip, to fade from
  std::vector<float> left_, right_;
  bool seen_ = false;  // chip samples have come since the reset
};

// The sound device: samples a second asked for, 40 ms of silence queued
// at the start of sound, and above 125 ms queued a slice's samples drop.
constexpr int A2E_AUDIO_RATE = 48000;
constexpr size_t A2E_AUDIO_PREFILL = A2E_AUDIO_RATE / 25;
constexpr size_t A2E_AUDIO_MAX_QUEUE = A2E_AUDIO_RATE / 8;

// When the sound plays, decided once a slice: only while the machine runs
// at real speed (not paused, not at full speed); it starts from a little
// silence queued as headroom against a late slice, stops with a short fade
// rather than a cut, and never lets the device's queue grow past a limit
// (the host clock and the sound card's drift apart).
class AudioPolicy {
 public:
  enum class Step {
    quiet,    // off and staying off
    start,    // reset the resampler and queue prefill samples of silence
    stop,     // take what is left, then queue a fade to silence
    feed,     // queue the slice's samples
    drop,     // too much queued already: drop the slice's samples
  };
  AudioPolicy(size_t prefill, size_t max_queue) : prefill_(prefill), max_queue_(max_queue) {}
  // want: real-speed running; queued: samples waiting in the device.
  Step after_slice(bool want, size_t queued);
  // Whether speaker edges should go to the resampler now.
  bool on() const { return on_; }
  // Turned off outside the slice rhythm (a pause): true when a stop is due.
  bool turn_off();
  size_t prefill() const { return prefill_; }
  // Slices that found the device's queue empty while the sound played: each
  // is a gap the listener heard (an underrun).
  unsigned long underruns() const { return underruns_; }
  unsigned long slices() const { return slices_; }

 private:
  size_t prefill_, max_queue_;
  bool on_ = false;
  unsigned long underruns_ = 0, slices_ = 0;
};

}  // namespace a2e
