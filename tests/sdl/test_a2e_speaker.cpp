// Speaker resampling: exact box averages of known toggle patterns, the DC
// blocker's return to silence, a tone's shape, wrap of the cycle counter,
// and silence at the starts and ends that must not click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "a2e_speaker.h"
#include "a2machine.h"

using namespace a2e;

namespace {

// 441 kHz against 44.1 kHz: ten cycles a sample, so spans fall on cycles.
constexpr double TEN_PER_SAMPLE_HZ = 441000.0;
constexpr int RATE = 44100;
constexpr int DEVICE_RATE = 48000;

TEST(SpeakerBox, KnownTogglesGiveTheirShareOfEachSpan) {
  SpeakerBox box(TEN_PER_SAMPLE_HZ, RATE);
  std::vector<float> out;
  box.reset(0, 0);
  box.edge(5, 1, out);   // high from the middle of span 0
  box.edge(15, 0, out);  // low from the middle of span 1
  box.edge(23, 1, out);  // high for the last 7 cycles of span 2
  box.edge(30, 0, out);
  box.advance(50, out);
  const std::vector<float> want = {0.5f, 0.5f, 0.7f, 0.0f, 0.0f};
  ASSERT_EQ(out.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_FLOAT_EQ(out[i], want[i]) << "sample " << i;
}

TEST(SpeakerBox, SquareWaveOnSpanBoundaries) {
  SpeakerBox box(TEN_PER_SAMPLE_HZ, RATE);
  std::vector<float> out;
  box.reset(0, 1);
  for (uint32_t c = 20; c <= 120; c += 20) box.edge(c, (c / 20) % 2 == 0 ? 1 : 0, out);
  // Two samples high, two low: 20 cycles per half wave.
  const std::vector<float> want = {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0};
  ASSERT_EQ(out.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_FLOAT_EQ(out[i], want[i]) << "sample " << i;
}

// With a span of 21.26 cycles the spans do not fall on cycles; the high
// time must still come out whole.
TEST(SpeakerBox, FractionalSpansKeepEveryHighCycle) {
  SpeakerBox box(A2E_CPU_HZ, DEVICE_RATE);
  std::vector<float> out;
  box.reset(0, 0);
  uint32_t c = 0, high = 0;
  int level = 0;
  std::srand(7);
  while (c < 200000) {
    const uint32_t len = 1 + static_cast<uint32_t>(std::rand() % 300);
    if (level) high += len;
    c += len;
    level ^= 1;
    box.edge(c, level, out);
  }
  double sum = 0;
  for (float v : out) sum += v;
  const double covered = out.size() * box.cycles_per_sample();
  EXPECT_NEAR(covered, c, box.cycles_per_sample());
  EXPECT_NEAR(sum * box.cycles_per_sample(), high, box.cycles_per_sample() + 1);
}

TEST(SpeakerBox, CountsAcrossTheWrapOfTheCycleCounter) {
  SpeakerBox box(TEN_PER_SAMPLE_HZ, RATE);
  std::vector<float> out;
  box.reset(0xFFFFFFF6u, 0);   // ten cycles before the wrap
  box.edge(0xFFFFFFFBu, 1, out);
  box.edge(5u, 0, out);
  box.advance(10u, out);
  const std::vector<float> want = {0.5f, 0.5f};
  ASSERT_EQ(out.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_FLOAT_EQ(out[i], want[i]);
}

std::vector<int16_t> take_all(SpeakerResampler &r) {
  std::vector<int16_t> s(r.available());
  s.resize(r.take(s.data(), s.size()));
  return s;
}

TEST(SpeakerResampler, ASpeakerAtRestIsSilentWhateverItsLevel) {
  for (int level = 0; level <= 1; level++) {
    SpeakerResampler r(A2E_CPU_HZ, DEVICE_RATE);
    r.reset(1000, level);
    r.advance(1000 + 102050);  // 0.1 s
    const auto s = take_all(r);
    ASSERT_GT(s.size(), 4000u);
    for (int16_t v : s) ASSERT_EQ(v, 0) << "level " << level;
  }
}

// A 1 kHz square wave (a toggle every 510 cycles): the output swings both
// ways about zero, with one period every 48 samples, and after the last
// toggle it settles back to silence.
TEST(SpeakerResampler, ToneSwingsAboutZeroAndSettles) {
  SpeakerResampler r(A2E_CPU_HZ, DEVICE_RATE);
  uint32_t c = 0;
  r.reset(c, 0);
  int level = 0;
  std::vector<int16_t> s;
  for (int i = 0; i < 2000; i++) {  // about one second, taken as the frames go
    c += 510;
    level ^= 1;
    r.edge(c, level);
    if (i % 32 == 31) {
      r.advance(c);
      const auto part = take_all(r);
      s.insert(s.end(), part.begin(), part.end());
    }
  }
  ASSERT_GT(s.size(), 47000u);
  // Skip the first 0.2 s while the DC blocker settles; then measure.
  const size_t from = DEVICE_RATE / 5, to = s.size() - 48;
  int peak = 0, trough = 0, crossings = 0;
  double mean = 0;
  for (size_t i = from; i < to; i++) {
    peak = std::max<int>(peak, s[i]);
    trough = std::min<int>(trough, s[i]);
    mean += s[i];
    if ((s[i - 1] < 0) != (s[i] < 0)) crossings++;
  }
  mean /= static_cast<double>(to - from);
  EXPECT_GT(peak, 5000);
  EXPECT_LT(trough, -5000);
  EXPECT_LT(peak, 16000) << "the tone stays well below full scale";
  EXPECT_LT(std::abs(mean), 200.0);
  const double periods = (to - from) / (DEVICE_RATE / (A2E_CPU_HZ / 1020.0));
  EXPECT_NEAR(crossings, 2 * periods, 4);

  r.advance(c + static_cast<uint32_t>(A2E_CPU_HZ / 4));  // a quarter second quiet
  s = take_all(r);
  ASSERT_GT(s.size(), 11000u);
  for (size_t i = s.size() - 100; i < s.size(); i++) EXPECT_LT(std::abs(s[i]), 50);
}

TEST(SpeakerResampler, FadeOutEndsInSilenceWithoutAJump) {
  SpeakerResampler r(A2E_CPU_HZ, DEVICE_RATE);
  r.reset(0, 0);
  r.edge(100, 1);
  r.advance(400);  // mid-swing: the output is far from zero
  auto s = take_all(r);
  ASSERT_FALSE(s.empty());
  const int last = s.back();
  ASSERT_GT(std::abs(last), 1000);
  std::vector<int16_t> fade(240);
  r.fade_out(fade.data(), fade.size());
  EXPECT_LE(std::abs(fade.front() - last), std::abs(last) / 100 + 1);
  for (size_t i = 1; i < fade.size(); i++) EXPECT_LE(std::abs(fade[i]), std::abs(fade[i - 1]));
  EXPECT_EQ(fade.back(), 0);
}

// A machine that stood still for longer than a second without a reset does
// not flood the queue with a second of stale samples.
TEST(SpeakerResampler, LongGapRestartsFromSilence) {
  SpeakerResampler r(A2E_CPU_HZ, DEVICE_RATE);
  r.reset(0, 1);
  r.advance(1000);
  take_all(r);
  r.advance(1000 + 5 * A2_CPU_HZ);
  EXPECT_EQ(r.available(), 0u);
  r.edge(1000 + 5 * A2_CPU_HZ + 2000, 0);
  r.advance(1000 + 5 * A2_CPU_HZ + 4000);
  EXPECT_LT(r.available(), 200u);
}

// When the sound plays, slice by slice: a run of slices as the app sees
// them (wanted or not, the device's queue), and the step for each.
TEST(AudioPolicy, StartsFeedsDropsAndStopsOnce) {
  using S = AudioPolicy::Step;
  AudioPolicy p(100, 1000);
  struct Row {
    bool want;
    size_t queued;
    S step;
    bool on;
  } rows[] = {
      {false, 0, S::quiet, false},  // paused from the start: nothing to stop
      {true, 0, S::start, true},    // prefill first, then the samples
      {true, 100, S::feed, true},
      {true, 999, S::feed, true},
      {true, 1000, S::drop, true},  // the queue must not grow
      {true, 500, S::feed, true},
      {false, 500, S::stop, false},  // one fade, then quiet
      {false, 0, S::quiet, false},
      {true, 0, S::start, true},
  };
  int n = 0;
  for (const Row &r : rows) {
    EXPECT_EQ(p.after_slice(r.want, r.queued), r.step) << "slice " << n;
    EXPECT_EQ(p.on(), r.on) << "slice " << n;
    n++;
  }
  EXPECT_EQ(p.prefill(), 100u);
  EXPECT_TRUE(p.turn_off()) << "a pause while on fades once";
  EXPECT_FALSE(p.turn_off());
}

}  // namespace

// The Mockingboard's chips beside the speaker: the speaker alone in both
// channels without them; chip 1 left only, chip 2 right only; a steady
// chip level settling to silence; and a chip short of samples holding its
// level instead of stepping to zero.
TEST(ChipMix, StereoPlacementAndNoSteps) {
  ChipMix mix(DEVICE_RATE);
  std::vector<int16_t> speaker(480, 1000), out(960);
  mix.mix(speaker.data(), speaker.size(), out.data());
  for (size_t i = 0; i < speaker.size(); i++) {
    ASSERT_EQ(out[2 * i], 1000) << i;
    ASSERT_EQ(out[2 * i + 1], 1000) << i;
  }

  mix.reset();
  std::fill(speaker.begin(), speaker.end(), 0);
  // Chip 1 a square wave at 1 kHz, chip 2 silent.
  std::vector<float> l(480), r(480, 0.0f);
  for (size_t i = 0; i < l.size(); i++) l[i] = (i / 24) % 2 ? 0.5f : 0.0f;
  mix.add(l.data(), r.data(), l.size());
  mix.mix(speaker.data(), speaker.size(), out.data());
  int left_peak = 0, right_peak = 0;
  for (size_t i = 0; i < speaker.size(); i++) {
    left_peak = std::max(left_peak, std::abs(static_cast<int>(out[2 * i])));
    right_peak = std::max(right_peak, std::abs(static_cast<int>(out[2 * i + 1])));
  }
  EXPECT_GT(left_peak, 3000);
  EXPECT_EQ(right_peak, 0);

  // A steady level for two seconds: silence at the end.
  mix.reset();
  std::vector<float> steady(DEVICE_RATE, 0.8f);
  std::vector<int16_t> quiet(DEVICE_RATE, 0), wide(2 * DEVICE_RATE);
  for (int s = 0; s < 2; s++) {
    mix.add(steady.data(), steady.data(), steady.size());
    mix.mix(quiet.data(), quiet.size(), wide.data());
  }
  EXPECT_EQ(wide[wide.size() - 2], 0);
  EXPECT_EQ(wide[wide.size() - 1], 0);

  // The chips a buffer behind the speaker: the last value holds.
  mix.reset();
  std::vector<float> high(100, 1.0f);
  mix.add(high.data(), high.data(), high.size());
  std::vector<int16_t> sp(300, 0), st(600);
  mix.mix(sp.data(), sp.size(), st.data());
  int worst = 0;
  for (size_t i = 1; i < sp.size(); i++) worst = std::max(worst, std::abs(st[2 * i] - st[2 * i - 2]));
  EXPECT_LT(worst, 200) << "no step where the chips' samples ran out";
}

TEST(AudioPolicy, CountsTheSlicesThatFoundTheQueueEmpty) {
  AudioPolicy p(100, 1000);
  EXPECT_EQ(p.after_slice(true, 0), AudioPolicy::Step::start);
  p.after_slice(true, 500);
  p.after_slice(true, 0);
  p.after_slice(true, 20);
  p.after_slice(true, 0);
  EXPECT_EQ(p.underruns(), 2u);
  EXPECT_EQ(p.slices(), 4u);
}

// The chips' constant level comes off as a one-pole high-pass at 20 Hz
// would take it: a tone keeps the amplitude of that filter's response,
// f / sqrt(f^2 + 20^2), within 2%, however the samples are cut into mixes,
// and no frame steps further from the last than the tone itself moves.
TEST(ChipMix, TonesKeepTheHighPassAmplitudeAcrossAnyCuts) {
  constexpr double PI = 3.14159265358979323846;
  constexpr double AMPLITUDE = 0.25;  // of the chip's 0.0-1.0, about a level of 0.5
  const size_t cuts[] = {801, 37, 1, 800, 64, 333};
  for (double f : {30.0, 100.0, 440.0, 2000.0}) {
    ChipMix mix(DEVICE_RATE);
    const size_t total = DEVICE_RATE * 2;
    std::vector<float> tone(total);
    for (size_t i = 0; i < total; i++)
      tone[i] = static_cast<float>(0.5 + AMPLITUDE * std::sin(2.0 * PI * f * static_cast<double>(i) / DEVICE_RATE));
    std::vector<int16_t> out(2 * total), quiet(total, 0);
    size_t at = 0;
    for (size_t c = 0; at < total; c++) {
      const size_t n = std::min(cuts[c % 6], total - at);
      mix.add(tone.data() + at, tone.data() + at, n);
      mix.mix(quiet.data() + at, n, out.data() + 2 * at);
      at += n;
    }
    // The second second, settled: its peaks against the filter's response.
    int hi = 0, lo = 0, step = 0;
    for (size_t i = total / 2; i < total; i++) {
      hi = std::max(hi, static_cast<int>(out[2 * i]));
      lo = std::min(lo, static_cast<int>(out[2 * i]));
      step = std::max(step, std::abs(out[2 * i] - out[2 * i - 2]));
      ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "both chips alike, both channels alike";
    }
    const double full = AMPLITUDE * 0.45 * 32767.0;  // the mix's chip volume
    const double want = full * f / std::sqrt(f * f + 20.0 * 20.0);
    EXPECT_NEAR((hi - lo) / 2.0, want, want * 0.02) << f << " Hz";
    const double slope = full * 2.0 * PI * f / DEVICE_RATE;  // the tone's steepest move a sample
    EXPECT_LT(step, slope * 1.05 + 2.0) << f << " Hz: a step at a cut";
  }
}
