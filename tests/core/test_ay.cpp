// The AY-3-8910 rendered to samples: tone frequencies against f = clock /
// (16 TP) from the data sheet, measured from the rendered wave's crossings;
// the sixteen envelope shapes against the data sheet's drawings, read back
// through the volume table; and a stream cut into runs at odd places equal
// to the same stream rendered in one run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "a2ay.h"

namespace {

constexpr double CLOCK = 1020500.0;  // the Apple's processor clock feeds the chip
constexpr int RATE = 48000;

std::vector<float> render(A2Ay &ay, uint32_t clocks) {
    std::vector<float> out(static_cast<size_t>(clocks / (CLOCK / RATE)) + 2);
    const int n = a2_ay_run(ay, clocks, out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

void fresh(A2Ay &ay) {
    ay = A2Ay{};
    a2_ay_set_rate(ay, CLOCK / RATE);
    a2_ay_reset(ay);
}

// The frequency of a square wave from the times its level crosses the
// middle upwards, placed between samples by linear interpolation.
double measured_frequency(const std::vector<float> &s) {
    float lo = s[0], hi = s[0];
    for (float v : s) lo = std::min(lo, v), hi = std::max(hi, v);
    const float mid = (lo + hi) / 2;
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < mid && s[i] >= mid) {
            const double t = static_cast<double>(i - 1) + (mid - s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            crossings++;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / ((last - first) / RATE);
}

}  // namespace

TEST(Ay, ToneFrequenciesWithinHalfAPercent) {
    struct Case {
        int channel;
        int period;  // TP, twelve bits
    };
    const Case cases[] = {
        {0, 0x0FE},  // near middle C's octave, 251 Hz
        {1, 0x091},  // 440 Hz
        {2, 0x03F},  // 1012 Hz
        {0, 0xEEE},  // 16.7 Hz, the longest periods the fine and coarse registers make
        {1, 0x010},  // 3986 Hz, a few samples a period
        {2, 0x001},  // 63.8 kHz: above what the samples can show, so its mean only
    };
    for (const Case &c : cases) {
        A2Ay ay;
        fresh(ay);
        a2_ay_write(ay, A2_AY_TONE_A_FINE + 2 * c.channel, static_cast<uint8_t>(c.period & 0xFF));
        a2_ay_write(ay, A2_AY_TONE_A_COARSE + 2 * c.channel, static_cast<uint8_t>(c.period >> 8));
        a2_ay_write(ay, A2_AY_MIXER, static_cast<uint8_t>(0x3F & ~(1u << c.channel)));  // that tone only
        a2_ay_write(ay, A2_AY_AMP_A + c.channel, 15);
        const std::vector<float> s = render(ay, static_cast<uint32_t>(CLOCK * 2));
        const double want = CLOCK / (16.0 * c.period);
        const std::string name = "channel " + std::to_string(c.channel) + " TP " + std::to_string(c.period);
        if (want > RATE / 2) {
            double mean = 0;
            for (float v : s) mean += v;
            mean /= static_cast<double>(s.size());
            // Half the time at full level, shared by three channels.
            EXPECT_NEAR(mean, 0.5 / 3, 0.01) << name;
            continue;
        }
        const double got = measured_frequency(s);
        EXPECT_NEAR(got, want, want * 0.005) << name << ": " << got << " Hz, want " << want;
    }
}

TEST(Ay, EnvelopeShapesAsTheDataSheetDrawsThem) {
    // Four sweeps of each shape: \ falls 15..0, / rises 0..15, _ holds 0,
    // ^ holds 15.
    const char *const shapes[16] = {"\\___", "\\___", "\\___", "\\___", "/___", "/___", "/___", "/___",
                                    "\\\\\\\\", "\\___", "\\/\\/", "\\^^^", "////", "/^^^", "/\\/\\", "/___"};
    constexpr int EP = 40;                            // a step of 16 x 40 clocks
    constexpr double STEP_CLOCKS = 16.0 * EP;
    for (int shape = 0; shape < 16; shape++) {
        A2Ay ay;
        fresh(ay);
        a2_ay_write(ay, A2_AY_MIXER, 0x3F);  // no tone, no noise: channel A is its amplitude
        a2_ay_write(ay, A2_AY_AMP_A, A2_AY_AMP_ENVELOPE);
        a2_ay_write(ay, A2_AY_ENV_FINE, EP);
        a2_ay_write(ay, A2_AY_ENV_COARSE, 0);
        a2_ay_write(ay, A2_AY_ENV_SHAPE, static_cast<uint8_t>(shape));
        const std::vector<float> s = render(ay, static_cast<uint32_t>(STEP_CLOCKS * 64));
        std::string got, want;
        for (int step = 0; step < 64; step++) {
            const char sweep = shapes[shape][step / 16];
            const int k = step % 16;
            const int level = sweep == '\\' ? 15 - k : sweep == '/' ? k : sweep == '^' ? 15 : 0;
            want += static_cast<char>('a' + level);
            // The middle of the step, read back through the volume table.
            const size_t at = static_cast<size_t>((step + 0.5) * STEP_CLOCKS / (CLOCK / RATE));
            const float v = s.at(at) * 3;
            int best = 0;
            for (int l = 1; l < 16; l++)
                if (std::fabs(A2_AY_VOLUME[l] - v) < std::fabs(A2_AY_VOLUME[best] - v)) best = l;
            got += static_cast<char>('a' + best);
        }
        EXPECT_EQ(got, want) << "shape " << shape << " (levels as letters, a = 0, p = 15)";
    }
}

// The volume table: silence at 0, full scale at 15, 6 dB each two steps.
TEST(Ay, VolumeTableIsLogarithmic) {
    EXPECT_EQ(A2_AY_VOLUME[0], 0.0f);
    EXPECT_FLOAT_EQ(A2_AY_VOLUME[15], 1.0f);
    for (int v = 3; v < 16; v++) EXPECT_NEAR(20 * std::log10(A2_AY_VOLUME[v] / A2_AY_VOLUME[v - 2]), 6.02, 0.01) << v;
}

// The same writes at the same clocks, rendered in one run and in runs cut
// at odd places: the same samples, so no step where an audio buffer ends.
TEST(Ay, RunsCutAnywhereGiveTheSameStream) {
    struct Write {
        uint32_t at;
        int reg;
        uint8_t v;
    };
    const Write writes[] = {
        {0, A2_AY_TONE_A_FINE, 0x91},   {0, A2_AY_MIXER, 0x30},       {0, A2_AY_AMP_A, 12},
        {0, A2_AY_TONE_B_FINE, 0x33},   {0, A2_AY_AMP_B, 0x10},       {0, A2_AY_ENV_FINE, 0x80},
        {0, A2_AY_ENV_SHAPE, 14},       {0, A2_AY_NOISE, 7},          {0, A2_AY_AMP_C, 9},
        {30011, A2_AY_TONE_A_FINE, 0x50}, {52000, A2_AY_MIXER, 0x38}, {70001, A2_AY_AMP_A, 0},
    };
    constexpr uint32_t END = 100000;
    auto play = [&](uint32_t slice) {
        A2Ay ay;
        fresh(ay);
        std::vector<float> all, buf(4096);
        uint32_t now = 0;
        size_t w = 0;
        while (now < END) {
            uint32_t until = std::min(END, now + slice);
            if (w < std::size(writes) && writes[w].at < until) until = writes[w].at;
            const int n = a2_ay_run(ay, until - now, buf.data(), static_cast<int>(buf.size()));
            all.insert(all.end(), buf.begin(), buf.begin() + n);
            now = until;
            while (w < std::size(writes) && writes[w].at == now) {
                a2_ay_write(ay, writes[w].reg, writes[w].v);
                w++;
            }
        }
        return all;
    };
    const std::vector<float> whole = play(END);
    ASSERT_GT(whole.size(), 4000u);
    for (uint32_t slice : {1u, 7u, 333u, 997u}) {
        const std::vector<float> cut = play(slice);
        ASSERT_EQ(cut.size(), whole.size()) << slice;
        double worst = 0;
        for (size_t i = 0; i < whole.size(); i++) worst = std::max(worst, std::fabs(double(cut[i]) - whole[i]));
        EXPECT_LT(worst, 1e-3) << "runs of " << slice << " clocks";
    }
}

// Noise alone: high about half the time, and no tone in it.
TEST(Ay, NoiseIsHighHalfTheTime) {
    A2Ay ay;
    fresh(ay);
    a2_ay_write(ay, A2_AY_NOISE, 4);
    a2_ay_write(ay, A2_AY_MIXER, 0x37);  // noise on channel A only
    a2_ay_write(ay, A2_AY_AMP_A, 15);
    const std::vector<float> s = render(ay, 1020500);
    double mean = 0;
    for (float v : s) mean += v * 3;
    mean /= static_cast<double>(s.size());
    EXPECT_NEAR(mean, 0.5, 0.05);
    EXPECT_LT(measured_frequency(s), 0.5 * CLOCK / (16.0 * 4)) << "the shift register's output is not a square wave";
}
