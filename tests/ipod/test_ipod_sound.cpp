// The speaker through an OSS device, with a pipe in the device's place: a
// program toggles the speaker at a known rate, and the samples read back
// have the rate's transitions and the device's sample rate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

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

}  // namespace
