// a2e_speaker.cpp - speaker resampling: box integration, DC blocker, low-pass.
#include "a2e_speaker.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace a2e {

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double DC_CUTOFF_HZ = 20.0;
constexpr double LOWPASS_HZ = 9000.0;
constexpr float VOLUME = 0.3f * 32767.0f;  // a full swing at under a third of full scale
constexpr double MAX_BUFFER_SECONDS = 0.5;
}  // namespace

SpeakerBox::SpeakerBox(double cycles_per_second, int sample_rate)
    : cps_(cycles_per_second / sample_rate) {}

void SpeakerBox::reset(uint32_t clock, int level) {
  clock_ = clock;
  level_ = level ? 1 : 0;
  filled_ = 0.0;
  high_ = 0.0;
}

void SpeakerBox::run(uint32_t clock, std::vector<float> &out) {
  // The counter wraps: the distance is taken through uint32_t.
  double left = static_cast<double>(static_cast<uint32_t>(clock - clock_));
  clock_ = clock;
  while (left > 0.0) {
    const double take = std::min(left, cps_ - filled_);
    filled_ += take;
    if (level_) high_ += take;
    left -= take;
    if (filled_ >= cps_ - 1e-9) {
      out.push_back(static_cast<float>(high_ / cps_));
      filled_ = 0.0;
      high_ = 0.0;
    }
  }
}

void SpeakerBox::edge(uint32_t clock, int level, std::vector<float> &out) {
  run(clock, out);
  level_ = level ? 1 : 0;
}

void SpeakerBox::advance(uint32_t clock, std::vector<float> &out) { run(clock, out); }

SpeakerFilter::SpeakerFilter(int sample_rate)
    : dc_pole_(static_cast<float>(std::exp(-2.0 * PI * DC_CUTOFF_HZ / sample_rate))),
      lp_coef_(static_cast<float>(1.0 - std::exp(-2.0 * PI * LOWPASS_HZ / sample_rate))) {}

void SpeakerFilter::reset(int level) {
  // The blocker starts as if the speaker had rested at level for ever.
  x1_ = level ? 1.0f : -1.0f;
  y1_ = lp1_ = lp2_ = 0.0f;
}

int16_t SpeakerFilter::step(float mean_level) {
  const float x = 2.0f * mean_level - 1.0f;
  const float y = x - x1_ + dc_pole_ * y1_;
  x1_ = x;
  y1_ = y;
  lp1_ += lp_coef_ * (y - lp1_);
  lp2_ += lp_coef_ * (lp1_ - lp2_);
  const float s = std::clamp(lp2_ * VOLUME, -32767.0f, 32767.0f);
  return static_cast<int16_t>(std::lround(s));
}

SpeakerResampler::SpeakerResampler(double cycles_per_second, int sample_rate)
    : box_(cycles_per_second, sample_rate),
      filter_(sample_rate),
      cap_(static_cast<size_t>(sample_rate * MAX_BUFFER_SECONDS)),
      max_gap_(cycles_per_second) {
  means_.reserve(4096);
  ready_.reserve(cap_);
}

void SpeakerResampler::reset(uint32_t clock, int level) {
  box_.reset(clock, level);
  filter_.reset(level);
  means_.clear();
}

void SpeakerResampler::filter_means() {
  for (float m : means_) {
    const int16_t s = filter_.step(m);
    // Nobody took the samples for half a second: drop, never grow.
    if (ready_.size() < cap_) ready_.push_back(s);
  }
  means_.clear();
}

// A gap of more than a second (the machine stood still without a reset)
// restarts from silence instead of producing a second of samples.
bool SpeakerResampler::gap(uint32_t clock) const {
  return static_cast<double>(static_cast<uint32_t>(clock - box_.clock())) > max_gap_;
}

void SpeakerResampler::edge(uint32_t clock, int level) {
  if (gap(clock)) {
    reset(clock, level);
    return;
  }
  box_.edge(clock, level, means_);
  if (means_.size() >= 2048) filter_means();
}

void SpeakerResampler::advance(uint32_t clock) {
  if (gap(clock)) reset(clock, box_.level());
  box_.advance(clock, means_);
  filter_means();
}

size_t SpeakerResampler::take(int16_t *out, size_t max) {
  const size_t n = std::min(max, ready_.size());
  std::copy(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(n), out);
  ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

size_t SpeakerResampler::fade_out(int16_t *out, size_t n) {
  const float from = filter_.last() * VOLUME;
  for (size_t i = 0; i < n; i++) {
    const float s = from * static_cast<float>(n - 1 - i) / static_cast<float>(n);
    out[i] = static_cast<int16_t>(std::lround(std::clamp(s, -32767.0f, 32767.0f)));
  }
  return n;
}

AudioPolicy::Step AudioPolicy::after_slice(bool want, size_t queued) {
  if (!want) return turn_off() ? Step::stop : Step::quiet;
  if (!on_) {
    on_ = true;
    return Step::start;
  }
  slices_++;
  if (queued == 0) underruns_++;
  return queued < max_queue_ ? Step::feed : Step::drop;
}

bool AudioPolicy::turn_off() {
  const bool was = on_;
  on_ = false;
  return was;
}

namespace {
// To 16 bits, clamped (truncated: under a step of the last bit).
inline int16_t to_s16(float v) {
  return static_cast<int16_t>(static_cast<int32_t>(std::min(32767.0f, std::max(-32767.0f, v))));
}

// The same for a sum known to lie well inside 32 bits (a speaker sample and
// a chip's swing), clamped as an integer, which the compiler does several
// at a time.
inline int16_t sat_s16_(float v) {
  const int32_t i = static_cast<int32_t>(v);
  return static_cast<int16_t>(i < -32767 ? -32767 : i > 32767 ? 32767 : i);
}

constexpr float CHIP_VOLUME = 0.45f * 32767.0f;  // a chip's three channels at full level, peak to peak
constexpr size_t CHIP_BACKLOG = 4096;            // chip samples ahead of the speaker kept at most

// The sum of n values in eight lanes, which the compiler adds several at
// a time.
inline __attribute__((always_inline)) float sum_(const float *__restrict x, size_t n) {
  float lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (size_t k = 0; k < 8; k++) lane[k] += x[i + k];
  float s = 0.0f;
  for (; i < n; i++) s += x[i];
  for (float v : lane) s += v;
  return s;
}

// The speaker plus each chip less its constant level, which moves in a
// straight line from l0 (r0) by dl (dr) a sample, into stereo frames. The
// buffers never overlap, which lets the compiler do several frames at a
// time.
inline __attribute__((always_inline)) void ramp_mix_(const int16_t *__restrict speaker, const float *__restrict l, const float *__restrict r,
                      int16_t *__restrict stereo, int n, float l0, float dl, float r0, float dr) {
  for (int i = 0; i < n; i++) {
    const float sp = speaker[i], k = static_cast<float>(i + 1);
    stereo[2 * i] = sat_s16_(sp + (l[i] - (l0 + dl * k)) * CHIP_VOLUME);
    stereo[2 * i + 1] = sat_s16_(sp + (r[i] - (r0 + dr * k)) * CHIP_VOLUME);
  }
}
// A whole block, several frames at a time: the sums first, then the frames,
// the same arithmetic as sum_ and ramp_mix_ (but for the last bit of the
// level's straight line, added up here and multiplied there). False where
// the host has no four-lane floats: then the two above do it.
inline bool block_mix_(const int16_t *speaker, const float *l, const float *r, int16_t *stereo, float &dl,
                       float &dr, float gain) {
#if defined(__SSE2__)
  constexpr int B = static_cast<int>(ChipMix::DC_BLOCK);
  __m128 al = _mm_setzero_ps(), ar = _mm_setzero_ps();
  for (int i = 0; i < B; i += 4) {
    al = _mm_add_ps(al, _mm_loadu_ps(l + i));
    ar = _mm_add_ps(ar, _mm_loadu_ps(r + i));
  }
  // Lanes 0+2, 1+3, then the two.
  al = _mm_add_ps(al, _mm_movehl_ps(al, al));
  ar = _mm_add_ps(ar, _mm_movehl_ps(ar, ar));
  const float suml = _mm_cvtss_f32(_mm_add_ss(al, _mm_shuffle_ps(al, al, 1)));
  const float sumr = _mm_cvtss_f32(_mm_add_ss(ar, _mm_shuffle_ps(ar, ar, 1)));
  const float per = 1.0f / static_cast<float>(B);
  const float to_l = dl + gain * (suml * per - dl), to_r = dr + gain * (sumr * per - dr);
  const float sl = (to_l - dl) * per, sr = (to_r - dr) * per;
  const __m128 vol = _mm_set1_ps(CHIP_VOLUME);
  const __m128 k = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);
  __m128 bl = _mm_add_ps(_mm_set1_ps(dl), _mm_mul_ps(k, _mm_set1_ps(sl)));
  __m128 br = _mm_add_ps(_mm_set1_ps(dr), _mm_mul_ps(k, _mm_set1_ps(sr)));
  const __m128 stepl = _mm_set1_ps(4.0f * sl), stepr = _mm_set1_ps(4.0f * sr);
  for (int i = 0; i < B; i += 4) {
    __m128i s16 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(speaker + i));
    s16 = _mm_srai_epi32(_mm_unpacklo_epi16(s16, s16), 16);
    const __m128 sp = _mm_cvtepi32_ps(s16);
    __m128 yl = _mm_add_ps(sp, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(l + i), bl), vol));
    __m128 yr = _mm_add_ps(sp, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(r + i), br), vol));
    // Interleaved left, right; truncated as to_s16 truncates, and the pack
    // saturates (the sums lie well inside 32 bits; the clamp's one
    // difference is -32768 for -32767, past full scale either way).
    const __m128i a = _mm_cvttps_epi32(_mm_unpacklo_ps(yl, yr));
    const __m128i b = _mm_cvttps_epi32(_mm_unpackhi_ps(yl, yr));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(stereo + 2 * i), _mm_packs_epi32(a, b));
    bl = _mm_add_ps(bl, stepl);
    br = _mm_add_ps(br, stepr);
  }
  dl = to_l;
  dr = to_r;
  return true;
#else
  (void)speaker, (void)l, (void)r, (void)stereo, (void)dl, (void)dr, (void)gain;
  return false;
#endif
}
}  // namespace

ChipMix::ChipMix(int sample_rate) {
  // A one-pole low-pass at the blocker's cutoff moves 1 - pole^b of the way
  // to a steady input in b samples.
  const double pole = std::exp(-2.0 * PI * DC_CUTOFF_HZ / sample_rate);
  for (size_t b = 0; b <= DC_BLOCK; b++) dc_gain_[b] = static_cast<float>(1.0 - std::pow(pole, static_cast<double>(b)));
  left_.reserve(CHIP_BACKLOG * 2);
  right_.reserve(CHIP_BACKLOG * 2);
}

void ChipMix::reset() {
  dc_[0] = dc_[1] = 0.0f;
  last_[0] = last_[1] = 0.0f;
  left_.clear();
  right_.clear();
  seen_ = false;
}

void ChipMix::add(const float *left, const float *right, size_t n) {
  if (n == 0) return;
  if (!seen_) {
    // The chips start as if they had rested at their first level.
    dc_[0] = left[0];
    dc_[1] = right[0];
    seen_ = true;
  }
  left_.insert(left_.end(), left, left + n);
  right_.insert(right_.end(), right, right + n);
  // A speaker that stopped being fed would let the chips run away: keep
  // the newest.
  if (left_.size() > CHIP_BACKLOG) {
    const auto cut = static_cast<std::ptrdiff_t>(left_.size() - CHIP_BACKLOG);
    left_.erase(left_.begin(), left_.begin() + cut);
    right_.erase(right_.begin(), right_.begin() + cut);
  }
}

void ChipMix::mix(const int16_t *speaker, size_t n, int16_t *stereo) {
  if (!seen_) {
    for (size_t i = 0; i < n; i++) stereo[2 * i] = stereo[2 * i + 1] = speaker[i];
    return;
  }
  // Held at the last value where the chips run short.
  if (left_.size() < n) {
    const float hl = left_.empty() ? dc_[0] : left_.back(), hr = right_.empty() ? dc_[1] : right_.back();
    left_.resize(n, hl);
    right_.resize(n, hr);
  }
  // Block by block: each block's mean moves the constant level as the
  // low-pass would over the block, and the level taken off each sample
  // goes from where it stood to there in a straight line.
  const float *l = left_.data(), *r = right_.data();
  float dl = dc_[0], dr = dc_[1];
  // Whole blocks with a count the compiler knows, then what is left.
  auto block = [&](size_t at, size_t b) __attribute__((always_inline)) {
    const float gain = dc_gain_[b], per = 1.0f / static_cast<float>(b);
    const float to_l = dl + gain * (sum_(l + at, b) * per - dl);
    const float to_r = dr + gain * (sum_(r + at, b) * per - dr);
    ramp_mix_(speaker + at, l + at, r + at, stereo + 2 * at, static_cast<int>(b), dl, (to_l - dl) * per, dr,
              (to_r - dr) * per);
    dl = to_l;
    dr = to_r;
  };
  size_t at = 0;
  for (; at + DC_BLOCK <= n; at += DC_BLOCK)
    if (!block_mix_(speaker + at, l + at, r + at, stereo + 2 * at, dl, dr, dc_gain_[DC_BLOCK])) block(at, DC_BLOCK);
  if (at < n) block(at, n - at);
  dc_[0] = dl;
  dc_[1] = dr;
  if (n > 0) {
    last_[0] = (l[n - 1] - dl) * CHIP_VOLUME;
    last_[1] = (r[n - 1] - dr) * CHIP_VOLUME;
  }
  left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(n));
  right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(n));
}

void ChipMix::fade(const int16_t *speaker, size_t n, int16_t *stereo) {
  for (size_t i = 0; i < n; i++) {
    const float k = static_cast<float>(n - 1 - i) / static_cast<float>(n);
    for (int c = 0; c < 2; c++)
      stereo[2 * i + c] = to_s16(speaker[i] + last_[c] * k);
  }
  reset();
}

}  // namespace a2e
