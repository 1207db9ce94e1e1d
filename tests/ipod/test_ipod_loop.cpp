// Start-up, the command line, the event handler and the loop's redraw rule.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "a2disk.h"
#include "65c02.h"
#include "a2hdisk.h"
#include "a2test.h"
#include "ipod_test.h"
#include "menu.h"

namespace {

int quit_calls;
void record_quit(int) { quit_calls++; }

class Loop : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    quit_calls = 0;
    a2_exit_hook = record_quit;
    A2_KEYBOARD = 0;
  }
};

TEST(Startup, NoDisplayPrintsTheMessageAndStops) {
  // A plain TEST without the Loop fixture: the open has to fail inside a2_iipod_start itself. The
  // switch is set back right after the call, or later tests could not open the display.
  nx_headless_fail_open(1);
  char arg0[] = "iipod";
  char *argv[] = {arg0, nullptr};
  testing::internal::CaptureStdout();
  int r = a2_iipod_start(1, argv);
  std::string out = testing::internal::GetCapturedStdout();
  nx_headless_fail_open(0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, "Could not enter graphics mode.");
  EXPECT_FALSE(nx_headless_is_open());
}

TEST_F(Loop, StartupMakesTheWindowAndDrawsOnce) {
  EXPECT_TRUE(nx_headless_mapped(a2_wid));
  EXPECT_EQ(nx_headless_event_mask(a2_wid), 0x20038Eu) << "key up too: the action button held";
  int w = 0, h = 0;
  ASSERT_TRUE(nx_headless_size(a2_wid, &w, &h));
  EXPECT_EQ(w * 1000 + h, 160128);
  ASSERT_TRUE(nx_headless_size(a2_bufwid, &w, &h));
  EXPECT_EQ(w * 1000 + h, 160128);
  EXPECT_NE(a2_gc, 0u);
  EXPECT_EQ(a2_tid, 0u);
  EXPECT_EQ(nx_headless_window_copies(), 1);
  EXPECT_EQ(a2_emulating, 1);
  EXPECT_EQ(a2_selected_palette, 0);
  EXPECT_EQ(a2_keyboard_orientation, 0);
  EXPECT_EQ(a2_keyboard_pos, 0);
  const unsigned char keys[] = {a2_rew_key, a2_menu_key, a2_play_key, a2_ff_key,
                                a2_wl_key,  a2_wr_key,   a2_act_key};
  const unsigned char want[] = {0x96, 0x93, 0x94, 0x95, 144, 145, 146};
  for (int i = 0; i < 7; i++) EXPECT_EQ(keys[i], want[i]) << "key variable " << i;
  // The first frame shows the strip with the space selected.
  EXPECT_EQ(cell(a2_wid, 0, A2_KEYBOARD_Y), 0xFFFFF);
}

TEST_F(Loop, PointerScalesToPaddles) {
  // The values fit x * 255 / 159 and y * 255 / 127 rounded down, so the far edge gives the full
  // 255. For 1, x gives 1.6 and so 1, and y gives 2.007 and so 2.
  struct {
    int x, y, pdl0, pdl1;
  } cases[] = {{159, 127, 255, 255}, {80, 64, 128, 128}, {0, 0, 0, 0}, {1, 1, 1, 2}};
  for (auto &c : cases) {
    GR_EVENT e{};
    e.mouse = GR_EVENT_MOUSE{};
    e.mouse.type = GR_EVENT_TYPE_MOUSE_POSITION;
    e.mouse.x = c.x;
    e.mouse.y = c.y;
    EXPECT_EQ(a2_event_handler(&e), 1);
    EXPECT_EQ(A2_PDL0_VALUE, c.pdl0) << "x " << c.x;
    EXPECT_EQ(A2_PDL1_VALUE, c.pdl1) << "y " << c.y;
  }
}

TEST_F(Loop, HandlerResults) {
  // Only a key press depends on the running state: 0 while emulating, 1 while stopped. Exposure
  // and timer events give 0, buttons and key releases 1.
  struct {
    GR_EVENT_TYPE type;
    int emulating, result;
  } cases[] = {
      {GR_EVENT_TYPE_EXPOSURE, 1, 0}, {GR_EVENT_TYPE_EXPOSURE, 0, 0},
      {GR_EVENT_TYPE_TIMER, 1, 0},    {GR_EVENT_TYPE_BUTTON_DOWN, 1, 1},
      {GR_EVENT_TYPE_BUTTON_UP, 0, 1}, {GR_EVENT_TYPE_KEY_DOWN, 1, 0},
      {GR_EVENT_TYPE_KEY_DOWN, 0, 1}, {GR_EVENT_TYPE_KEY_UP, 1, 1},
      {GR_EVENT_TYPE_MOUSE_MOTION, 1, 1},
  };
  for (auto &c : cases) {
    GR_EVENT e{};
    // GR_EVENT is a union, and its type shares storage with the keystroke. The keystroke is
    // cleared first, since doing it later would wipe the type.
    e.keystroke = GR_EVENT_KEYSTROKE{};
    e.type = c.type;
    // 'f' only types a space, so the key rows neither quit nor reset.
    e.keystroke.ch = 'f';
    a2_emulating = c.emulating;
    EXPECT_EQ(a2_event_handler(&e), c.result) << "type " << c.type << " emulating " << c.emulating;
  }
  a2_emulating = 1;
}

TEST_F(Loop, KeysActOnlyWhileEmulatingAndBelow256) {
  GR_EVENT e{};
  e.keystroke = GR_EVENT_KEYSTROKE{};
  e.type = GR_EVENT_TYPE_KEY_DOWN;
  e.keystroke.ch = 256 + 'a';   // the low byte alone would type an a
  a2_event_handler(&e);
  EXPECT_EQ(A2_KEYBOARD, 0);
  a2_emulating = 0;
  e.keystroke.ch = 'a';
  a2_event_handler(&e);
  EXPECT_EQ(A2_KEYBOARD, 0);
  a2_emulating = 1;
  a2_event_handler(&e);
  EXPECT_EQ(A2_KEYBOARD, 0xE1);
}

TEST_F(Loop, PointerButtonIsPushButtonZeroEvenWhenStopped) {
  a2_emulating = 0;
  // The button goes through the event queue here, so each change needs a loop pass to take it.
  // With the machine stopped, the pass still handles events.
  ASSERT_TRUE(nx_headless_push_button(1, 3, 3));
  int32_t vbl = 0;
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(A2_PB0, 1);
  ASSERT_TRUE(nx_headless_push_button(0, 3, 3));
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(A2_PB0, 0);
  a2_emulating = 1;
}

TEST_F(Loop, ExposureRedrawsWhileEmulating) {
  int32_t vbl = 0;
  long copies = nx_headless_window_copies();
  a2_emulating = 0;   // keeps the clock still
  ASSERT_TRUE(nx_headless_push_exposure());
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(nx_headless_window_copies(), copies);
  a2_emulating = 1;
  // With clock and vbl both 0, one slice stays far below the 60000-cycle rule, so the one extra
  // copy can only come from the exposure.
  A2_CLOCK = 0;
  ASSERT_TRUE(nx_headless_push_exposure());
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(nx_headless_window_copies(), copies + 1);
}

TEST_F(Loop, OneEventPerPass) {
  a2_emulating = 0;
  // The first key is taken and dropped while stopped, the second moves the selection, and the
  // third is still waiting: 3 - 2 = 1.
  for (int i = 0; i < 3; i++) ASSERT_TRUE(nx_headless_push_key('r'));
  int32_t vbl = 0;
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(a2_keyboard_pos, 0) << "keys are ignored while stopped";
  a2_emulating = 1;
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(a2_keyboard_pos, 1);
  EXPECT_EQ(nx_headless_pending(), 1);
}

TEST_F(Loop, MenuButtonOpensTheMenuAndItsLastEntryQuits) {
  ASSERT_TRUE(nx_headless_push_key('m'));
  int32_t vbl = 0;
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(a2_menu_open, 1);
  EXPECT_EQ(quit_calls, 0);
  ASSERT_TRUE(nx_headless_push_key('l'));   // the wheel wraps to QUIT
  ASSERT_TRUE(nx_headless_push_key('\r'));
  a2_iipod_loop(&vbl, 2);
  EXPECT_EQ(quit_calls, 1);
  EXPECT_FALSE(nx_headless_is_open());
}

// The clock held still (not emulating) and set by hand around the rule:
// more than one video frame of cycles (17030) at 1x.
TEST_F(Loop, RedrawAfterMoreThanAFrameOfCycles) {
  constexpr int32_t F = 17030;
  static_assert(A2_FRAME_CYCLES == F, "a frame at 1x is a video frame");
  struct {
    int32_t vbl, clock;
    bool draw;
  } cases[] = {
      {0, F, false},
      {0, F + 1, true},
      {1000, 1000 + F, false},
      {1000, 1001 + F, true},
      {INT32_MAX - 10, static_cast<int32_t>(INT32_MIN + F - 11), false},   // wrapped: F
      {INT32_MAX - 10, static_cast<int32_t>(INT32_MIN + F - 10), true},    // wrapped: F + 1
      {F + 10000, 0, false},                                                // behind
  };
  a2_emulating = 0;
  for (auto &c : cases) {
    int32_t vbl = c.vbl;
    A2_CLOCK = c.clock;
    long copies = nx_headless_window_copies();
    a2_iipod_loop(&vbl, 1);
    EXPECT_EQ(nx_headless_window_copies(), copies + (c.draw ? 1 : 0))
        << "vbl " << c.vbl << " clock " << c.clock;
    EXPECT_EQ(vbl, c.draw ? c.clock : c.vbl);
  }
  a2_emulating = 1;
}

// With the machine running: the first pass whose instruction takes the
// clock above a frame draws. The test adds cycles of its own between
// passes, so the rule is seen whether instructions are slow or fast. The
// machine runs NOPs (2 cycles), so the instruction bound never comes first.
TEST_F(Loop, TimedRedrawFollowsTheInstructionPastAFrame) {
  run_nops();
  int32_t vbl = 0;
  A2_CLOCK = 0;
  long copies = nx_headless_window_copies();
  for (int pass = 0; pass < 100000; pass++) {
    a2_iipod_loop(&vbl, 1);
    int32_t after = A2_CLOCK;
    if (nx_headless_window_copies() != copies) {
      EXPECT_GT(after, A2_FRAME_CYCLES);
      EXPECT_EQ(vbl, after);
      return;
    }
    ASSERT_LE(after, A2_FRAME_CYCLES) << "no frame at pass " << pass;
    A2_CLOCK = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) + 97);
  }
  FAIL() << "no frame drawn";
}

// Command line -------------------------------------------------------------

constexpr size_t A2_FLOPPY_BYTES = 143360;

class CommandLine : public Loop {
 protected:
  // The order matters: the directory must exist before it can be entered, and the files are
  // written by relative name once inside. "-d2po" is a real file whose name is also an option.
  void SetUp() override {
    Loop::SetUp();
    ASSERT_TRUE(dir.ok());
    in_dir.emplace(dir.path());
    ASSERT_TRUE(in_dir->ok());
    write_file("x.po", A2_FLOPPY_BYTES);
    write_file("x.dsk", A2_FLOPPY_BYTES);
    write_file("-d2po", A2_FLOPPY_BYTES);
    write_file("hd.hdv", 512 * 16);
  }
  // Disks and streams are global, so they are closed and cleared for the next test. This comes
  // before leaving the directory, as the image paths are relative to it. in_dir is empty if the
  // set-up stopped early.
  void TearDown() override {
    for (int d = 0; d < 2; d++) {
      a2_eject_disk(d);
      a2_eject_hdisk(d);
      if (A2_SERIAL_OUT[d]) std::fclose(A2_SERIAL_OUT[d]);
      if (A2_SERIAL_IN[d]) std::fclose(A2_SERIAL_IN[d]);
      A2_SERIAL_OUT[d] = A2_SERIAL_IN[d] = nullptr;
      A2_DISK_PRODOS_ORDER[d] = 0;
    }
    if (in_dir) {
      EXPECT_TRUE(in_dir->leave());
    }
    Loop::TearDown();
  }
  static void write_file(const char *name, size_t n) {
    EXPECT_TRUE(a2test::write_file(name, a2test::Bytes(n, 0)));
  }
  static void run(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken, since an insert moves the strings. The
    // final null pointer is not part of the count passed on.
    args.insert(args.begin(), "iipod");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    a2_command_line(static_cast<int>(args.size()), argv.data());
  }
  static bool loaded(int d, const char *name) {
    return A2_DISK[d] && std::strcmp(A2_DISK_PATH[d], name) == 0;
  }
  // A missing file gives -1, so it can be told from an empty one, which gives 0.
  static long file_size(const char *name) {
    struct stat st;
    return stat(name, &st) == 0 ? static_cast<long>(st.st_size) : -1;
  }
  // Declared before in_dir and so destroyed after it: the directory is left before it goes away.
  a2test::TempDir dir{"ipod_cmdline"};
  std::optional<a2test::InDir> in_dir;  // the files are named relative to dir
};

TEST_F(CommandLine, OrderOptionsActAfterTheLoad) {
  // Options act in the order given. Here -d1do comes after the load and overrides the order taken
  // from ".po"; in the second run the load comes last and sets 1 again. The values are 0 for do, 1
  // for po and 2 for n.
  run({"-d1", "x.po", "-d1do"});
  EXPECT_TRUE(loaded(0, "x.po"));
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], 0);
  a2_eject_disk(0);
  run({"-d1do", "-d1", "x.po"});
  EXPECT_TRUE(loaded(0, "x.po"));
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], 1) << "taken from the name";
  a2_eject_disk(0);
  run({"-d2", "x.po", "-d2n"});
  EXPECT_TRUE(loaded(1, "x.po"));
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], 2);
}

TEST_F(CommandLine, AValueIsComparedAsAnOption) {
  // The word is used twice: as the file for drive 1, and again as an option that sets drive 2's
  // order without loading a disk there.
  run({"-d1", "-d2po"});
  EXPECT_TRUE(loaded(0, "-d2po"));
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], 1);
  EXPECT_EQ(A2_DISK[1], nullptr);
}

TEST_F(CommandLine, OptionWithoutValueIsIgnored) {
  run({"x.dsk", "-d1"});
  EXPECT_EQ(A2_DISK[0], nullptr);
  run({"-s1"});
  EXPECT_EQ(A2_SERIAL_OUT[0], nullptr);
  // An unknown word is passed over, and the last -d2 has nothing after it, so only the order
  // option has an effect.
  run({"-d2po", "bogus", "-d2"});   // order options need no value
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], 1);
  EXPECT_EQ(A2_DISK[1], nullptr);
}

TEST_F(CommandLine, NoArgumentsLeaveTheDrivesEmpty) {
  run({});
  for (int d = 0; d < 2; d++) {
    EXPECT_EQ(A2_DISK[d], nullptr);
    EXPECT_EQ(A2_HDISK[d], nullptr);
    EXPECT_EQ(A2_SERIAL_OUT[d], nullptr);
  }
}

TEST_F(CommandLine, HardDiskAndSecondDrive) {
  // Option numbers count from 1 and the arrays from 0, so -h2 fills index 1.
  run({"-h2", "hd.hdv", "-d2", "x.dsk"});
  EXPECT_NE(A2_HDISK[1], nullptr);
  EXPECT_EQ(A2_HDISK[0], nullptr);
  EXPECT_TRUE(loaded(1, "x.dsk"));
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], 0);
}

TEST_F(CommandLine, RepeatedSerialFileReplacesBothStreams) {
  run({"-s1", "a.txt", "-s1", "b.txt"});
  ASSERT_NE(A2_SERIAL_OUT[0], nullptr);
  ASSERT_NE(A2_SERIAL_IN[0], nullptr);
  EXPECT_EQ(A2_SERIAL_OUT[1], nullptr);
  std::fputs("hi", A2_SERIAL_OUT[0]);
  // The text sits in the output stream's buffer until this flush. Without it neither the file size
  // nor the separate input stream would show it.
  std::fflush(A2_SERIAL_OUT[0]);
  EXPECT_EQ(file_size("a.txt"), 0) << "opened and left behind";
  EXPECT_EQ(file_size("b.txt"), 2);
  char buf[4] = {};
  EXPECT_EQ(std::fread(buf, 1, 2, A2_SERIAL_IN[0]), 2u);
  EXPECT_STREQ(buf, "hi");
}

}  // namespace

namespace {

// A key from the iPod to the screen: the action button types the selected
// A, a program in RAM takes it from the latch and stores it on the text
// page, and the next timed frame shows it.
TEST_F(Loop, KeyPressReachesTheScreen) {
  const unsigned char program[] = {
      0xAD, 0x00, 0xC0,   // $0300 LDA $C000
      0x10, 0xFB,         //       BPL $0300
      0x8D, 0x00, 0x04,   //       STA $0400
      0x8D, 0x10, 0xC0,   //       STA $C010
      0x4C, 0x00, 0x03};  //       JMP $0300
  std::memcpy(A2_MAIN + 0x300, program, sizeof program);
  std::memset(A2_MAIN + 0x400, 0xA0, 0x400);
  A2_GRAPHICS = A2_80VIDEO = A2_PAGE2 = 0;
  C02_PC = 0x300;
  a2_keyboard_pos = 1;
  ASSERT_TRUE(nx_headless_push_key('\r'));
  int32_t vbl = A2_CLOCK;
  a2_iipod_loop(&vbl, 50000);   // well over a frame of cycles
  EXPECT_EQ(A2_MAIN[0x400], 0xC1);
  EXPECT_EQ(A2_KEYBOARD & 0x80, 0) << "the program cleared the strobe";
  EXPECT_EQ(cell(a2_wid, 0, 0), 0x25750);
  EXPECT_EQ(cell(a2_wid, 4, 0), 0);
}

}  // namespace

namespace {

// A guest caught in BRKs (7 cycles each: the vector points back at the
// BRK) gets its events, and a frame once a frame's cycles have passed.
TEST_F(Loop, BreakLoopStillGetsFramesAndEvents) {
  A2_MAIN[0x300] = 0x00;   // BRK
  A2_ROM[0xFFFE - 0xC000] = 0x00;
  A2_ROM[0xFFFF - 0xC000] = 0x03;
  A2_RDBSRAM = 0;
  C02_PC = 0x300;
  int32_t vbl = A2_CLOCK;
  int32_t clock = A2_CLOCK;
  long copies = nx_headless_window_copies();
  ASSERT_TRUE(nx_headless_push_key('r'));
  a2_iipod_loop(&vbl, 1);
  EXPECT_GT(A2_CLOCK - clock, 0);
  EXPECT_EQ((A2_CLOCK - clock) % 7, 0) << "BRK takes 7 cycles";
  EXPECT_EQ(a2_keyboard_pos, 1) << "the wheel was read";
  for (int pass = 0; pass < 1000 && nx_headless_window_copies() == copies; pass++) a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(nx_headless_window_copies(), copies + 1);
  EXPECT_GT(A2_CLOCK - clock, A2_FRAME_CYCLES) << "the frame came when its cycles had passed";
  EXPECT_LE(A2_CLOCK - clock, A2_FRAME_CYCLES + 7);
}

// Events are looked at once a slice: at most 1000 cycles of the machine
// between two looks, at least one event taken per look, never two.
TEST_F(Loop, EventsAreTakenOncePerSliceOfAtMostAThousandCycles) {
  run_nops();
  int32_t vbl = A2_CLOCK;
  for (int i = 0; i < 3; i++) ASSERT_TRUE(nx_headless_push_key('r'));
  for (int pass = 1; pass <= 3; pass++) {
    int32_t before = A2_CLOCK;
    a2_iipod_loop(&vbl, 1);
    int32_t ran = A2_CLOCK - before;
    EXPECT_GE(ran, A2_SLICE_CYCLES) << "pass " << pass;
    // A slice ends after the instruction that reaches the limit. The longest one here is a 3-cycle
    // JMP, so the overshoot is 2 cycles at most.
    EXPECT_LT(ran, A2_SLICE_CYCLES + 3) << "pass " << pass;   // the last NOP or JMP
    EXPECT_EQ(a2_keyboard_pos, pass);
    EXPECT_EQ(nx_headless_pending(), 3 - pass);
  }
  EXPECT_LE(A2_SLICE_CYCLES, 1000);
}

}  // namespace
