// The speaker through an OSS device, with a pipe in the device's place: a
// program toggles the speaker at a known rate, and the samples read back
// have the rate's transitions and the device's sample rate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <cmath>

#include "a2mockingboard.h"
#include "a2slots.h"
#include "a2test.h"
#include "ipod_test.h"
#include "media.h"
#include "sound.h"

namespace {

class Sound : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    ASSERT_TRUE(dir.ok());
    fifo = dir.file("dsp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end first, so the program's open finds a reader.
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
  }
  void TearDown() override {
    a2_sound_close();
    if (reader >= 0) ::close(reader);
    IpodTest::TearDown();
  }
  void options(std::vector<std::string> a) {
    a.insert(a.begin(), "iipod");
    std::vector<char *> argv;
    for (auto &s : a) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    a2_command_line(static_cast<int>(a.size()), argv.data());
  }
  // Everything waiting in the pipe.
  std::vector<unsigned char> drain() {
    std::vector<unsigned char> got;
    unsigned char buf[4096];
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    return got;
  }
  // Runs the loop until the host's (fake) clock has moved on by us.
  void run_for(int64_t us) {
    int32_t vbl = A2_CLOCK;
    const int64_t end = ipod_fake_us + us;
    for (int n = 0; ipod_fake_us < end; n++) {
      a2_iipod_loop(&vbl, 1);
      if (n % 50 == 0) drained_.push_back(drain());
    }
  }
  std::vector<unsigned char> all() {
    std::vector<unsigned char> out;
    for (auto &v : drained_) out.insert(out.end(), v.begin(), v.end());
    const std::vector<unsigned char> rest = drain();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }
  a2test::TempDir dir{"ipod_sound"};
  std::string fifo;
  int reader = -1;
  std::vector<std::vector<unsigned char>> drained_;
  int32_t vbl_ = 0;
};

// $0300 LDA $C030 (4 cycles), LDX #100 (2), DEX / BNE 100 times (5 each,
// 4 the last), JMP $0300 (3): a toggle every 508 cycles, a square wave of
// 1016 cycles, 1004.4 Hz at 1.0205 MHz: 2009 level changes a second.
void tone(void) {
  const unsigned char prog[] = {0xAD, 0x30, 0xC0, 0xA2, 100, 0xCA, 0xD0, 0xFD, 0x4C, 0x00, 0x03};
  std::memcpy(A2_MAIN + 0x300, prog, sizeof prog);
  C02_PC = 0x300;
}

TEST_F(Sound, ATonesEdgesAndTheSampleRateComeThrough) {
  options({"--dsp", fifo});
  ASSERT_TRUE(a2_sound_on()) << a2_message;
  EXPECT_EQ(a2_sound_rate(), A2_SOUND_RATE) << "a pipe takes no requests";
  EXPECT_EQ(a2_sound_bytes(), 1);
  tone();
  run_for(2000000);
  std::vector<unsigned char> s = all();
  // Two seconds at 22050 Hz, give or take a frame's samples.
  EXPECT_NEAR(static_cast<double>(s.size()), 2.0 * A2_SOUND_RATE, 400.0);
  int edges = 0;
  for (size_t i = 1; i < s.size(); i++) edges += (s[i - 1] < 128) != (s[i] < 128);
  EXPECT_NEAR(edges, 2 * 2009, 40) << "samples " << s.size();
  for (unsigned char v : s) {
    ASSERT_GE(v, 64);
    ASSERT_LE(v, 192);
  }
}

// A silent machine sends a steady level; paused, nothing is sent and the
// stream starts again without a burst of the time paused.
TEST_F(Sound, PausedNothingIsSent) {
  options({"--dsp", fifo});
  ASSERT_TRUE(a2_sound_on());
  run_nops();
  run_for(500000);
  std::vector<unsigned char> s = all();
  ASSERT_FALSE(s.empty());
  for (size_t i = 1; i < s.size(); i++) ASSERT_EQ(s[i], s[0]) << "steady at " << i;
  a2_paused = 1;
  drained_.clear();
  run_for(1000000);
  EXPECT_TRUE(all().empty());
  a2_paused = 0;
  drained_.clear();
  run_for(500000);
  EXPECT_NEAR(static_cast<double>(all().size()), 0.5 * A2_SOUND_RATE, 400.0);
}

// Without the option no device is opened; a device that cannot be opened
// says why on the screen, and the machine runs.
TEST_F(Sound, OffUnlessAskedAndAMissingDeviceSaysWhy) {
  options({});
  EXPECT_FALSE(a2_sound_on());
  testing::internal::CaptureStderr();
  options({"--dsp", dir.file("nothing-here")});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(a2_sound_on());
  EXPECT_NE(std::strstr(a2_message, "NO SOUND"), nullptr) << a2_message;
  EXPECT_NE(std::strstr(a2_message, "No such file"), nullptr) << a2_message;
  EXPECT_NE(err.find("NO SOUND"), std::string::npos);
}

// The Mockingboard in slot 4: a program sets up each VIA's ports as
// outputs, resets its chip and writes registers through port A with the
// latch and write codes on port B ($07 latch the address, $06 write, $04
// inactive, /RESET high), then spins. Register pairs for one chip: -1 as
// the chip number ends.
struct ChipWrite {
  int chip, reg, value;
};
void chip_program(const std::vector<ChipWrite> &writes) {
  std::vector<unsigned char> c;
  auto sta = [&c](int v, uint16_t a) {
    c.insert(c.end(), {0xA9, static_cast<unsigned char>(v), 0x8D, static_cast<unsigned char>(a),
                       static_cast<unsigned char>(a >> 8)});
  };
  for (uint16_t via : {0xC400, 0xC480}) {
    sta(0xFF, static_cast<uint16_t>(via + 3));   // DDRA
    sta(0x07, static_cast<uint16_t>(via + 2));   // DDRB
    sta(0x00, via);                             // /RESET low
    sta(0x04, via);
  }
  for (const ChipWrite &w : writes) {
    const uint16_t via = w.chip ? 0xC480 : 0xC400;
    sta(w.reg, static_cast<uint16_t>(via + 1));
    sta(0x07, via);
    sta(0x04, via);
    sta(w.value, static_cast<uint16_t>(via + 1));
    sta(0x06, via);
    sta(0x04, via);
  }
  const uint16_t spin = static_cast<uint16_t>(0x0300 + c.size());
  c.insert(c.end(), {0x4C, static_cast<unsigned char>(spin), static_cast<unsigned char>(spin >> 8)});
  std::memcpy(A2_MAIN + 0x300, c.data(), c.size());
  C02_PC = 0x300;
  C02_P |= C02_FLAG_I;
}

// The frequency of the strongest swing in s: rising crossings of the mean,
// from the first to the last.
double frequency(const std::vector<unsigned char> &s, int rate) {
  double mean = 0;
  for (unsigned char v : s) mean += v;
  mean /= static_cast<double>(s.size());
  long first = -1, last = -1, n = 0;
  for (size_t i = 1; i < s.size(); i++)
    if (s[i - 1] < mean && s[i] >= mean) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
      n++;
    }
  return n > 1 ? (n - 1) * static_cast<double>(rate) / static_cast<double>(last - first) : 0.0;
}

// A tone on either chip comes out of the one channel at the chip's
// frequency, the clock over 16 times the period: each chip alone, then
// both at once (the louder, on chip 1, heard), the speaker's level beside
// them.
TEST_F(Sound, TheMockingboardsChipsComeThroughMixed) {
  struct {
    std::vector<ChipWrite> writes;
    double hz;
  } const cases[] = {
      {{{0, 0, 0x00}, {0, 1, 0x01}, {0, 7, 0x3E}, {0, 8, 15}}, A2_CPU_HZ / (16.0 * 0x100)},
      {{{1, 2, 0xC0}, {1, 3, 0x00}, {1, 7, 0x3D}, {1, 9, 15}}, A2_CPU_HZ / (16.0 * 0xC0)},
      {{{0, 4, 0x80}, {0, 5, 0x01}, {0, 7, 0x3B}, {0, 10, 15}, {1, 0, 0x40}, {1, 7, 0x3E}, {1, 8, 6}},
       A2_CPU_HZ / (16.0 * 0x180)},
  };
  for (const auto &c : cases) {
    IpodTest::TearDown();
    IpodTest::SetUp();
    a2_slot_insert(4, a2_card_kind("mockingboard"));
    ASSERT_TRUE(a2_mb_installed());
    options({"--dsp", fifo});
    ASSERT_TRUE(a2_sound_on());
    drain();
    drained_.clear();
    chip_program(c.writes);
    run_for(1500000);
    std::vector<unsigned char> s = all();
    ASSERT_GT(s.size(), static_cast<size_t>(A2_SOUND_RATE));
    s.erase(s.begin(), s.begin() + A2_SOUND_RATE / 4);   // the blocker settles
    const double hz = frequency(s, A2_SOUND_RATE);
    EXPECT_NEAR(hz, c.hz, c.hz * 0.005) << "samples " << s.size();
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_GT(*hi - *lo, 20) << "heard";
    EXPECT_LT(*hi, 255) << "no clipping";
    a2_sound_close();
  }
}

// A card whose chips are silent adds nothing: the speaker's steady level
// alone, as with no card; and with the sound off the card renders nothing.
TEST_F(Sound, AQuietMockingboardAddsNothing) {
  a2_slot_insert(4, a2_card_kind("mockingboard"));
  options({"--dsp", fifo});
  ASSERT_TRUE(a2_sound_on());
  chip_program({{0, 7, 0x3F}, {0, 8, 15}});   // a level, no tone
  run_for(500000);
  std::vector<unsigned char> s = all();
  ASSERT_GT(s.size(), 5000u);
  for (size_t i = 1; i < s.size(); i++) ASSERT_EQ(s[i], s[0]) << "steady at " << i;
  a2_sound_close();
  float l[16], r[16];
  run_nops();
  a2_iipod_loop(&vbl_, 200);
  EXPECT_EQ(a2_mb_audio_take(l, r, 16, static_cast<uint32_t>(A2_CLOCK)), 0) << "not rendering";
}

// The sample's bits as 1/65536ths, against the arithmetic.
TEST(SoundQ16, MatchesTheArithmetic) {
  const float cases[] = {0.0f, 1.0f, 0.5f, 1.0f / 3.0f, 0.70710678f, 1e-6f, 1e-12f, 0.99999994f, 2.0f, -0.25f};
  for (float f : cases) {
    const float c = f < 0 ? 0 : f > 1 ? 1 : f;
    EXPECT_EQ(a2_sound_q16(f), static_cast<int32_t>(std::floor(static_cast<double>(c) * 65536.0))) << f;
  }
}

}  // namespace
