// The SDL layer on SDL's dummy video and audio drivers: host events in,
// the IIe's latch, push buttons, drives and the emulator's own keys out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2mmu.h"
#include "a2vars.h"
#include "a2woz.h"
#include "a2e_app.h"
#include "a2e_screen.h"
#include "a2test.h"

using namespace a2e;
namespace fs = std::filesystem;

namespace {

// Each test starts its own App, feeds it hand-built SDL events through handle(), and checks the
// machine's global variables afterwards. Those globals outlive the App, so TearDown has to empty
// the drives for the next test.
class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    // The final 1 replaces a value already in the environment. Both drivers must be set before
    // open() starts the App, since SDL reads them when it initialises.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    cwd_ = fs::current_path();
    // Whatever the program writes into its working directory lands here.
    fs::current_path(dir_);
  }
  // The App goes first, while its drives and working directory still exist. The old directory is
  // restored before tmp_ is destroyed, so the process is not left standing inside the temporary
  // one.
  void TearDown() override {
    app_.reset();
    for (int d = 0; d < 2; d++) {
      a2_eject_disk(d);
      a2_eject_hdisk(d);
    }
    fs::current_path(cwd_);
  }
  // Starts an App as the command line would, with args holding only the options. A test that needs
  // a second App must reset app_ first, because make_unique builds the new one before the
  // assignment destroys the old.
  void open(std::vector<const char *> args = {}) {
    Options opt;
    opt.rom_dir = A2_ROM_DIR;
    opt.mute = true;
    // The parser gets a main-style argument list, whose first entry is the program's name.
    args.insert(args.begin(), "a2e");
    std::string err;
    ASSERT_TRUE(parse_options(static_cast<int>(args.size()), args.data(), opt, err)) << err;
    // Set again after parsing, so the tests use this ROM directory whatever the parser left in the
    // field.
    opt.rom_dir = A2_ROM_DIR;
    app_ = std::make_unique<App>(opt);
    int status = 0;
    ASSERT_TRUE(app_->start(status)) << SDL_GetError();
  }
  void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    app_->handle(e);
  }
  void text(const char *t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event is zeroed and the copy stops one byte short, so the text always ends in a null.
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    app_->handle(e);
  }
  void drop(const std::string &path, bool shift = false) {
    // A drop event has no modifier field, so Shift has to be put into SDL's global state. It is
    // cleared after the drop, or later events would still see Shift held.
    SDL_SetModState(shift ? KMOD_LSHIFT : KMOD_NONE);
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());  // the handler frees it
    app_->handle(e);
    SDL_SetModState(KMOD_NONE);
  }
  void quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    app_->handle(e);
  }
  // Writes a file of size bytes, all equal to fill. The name may contain a directory, as in
  // gone/q.dsk, which is created first. The temporary stream closes at the end of its statement,
  // so the file is complete on return.
  std::string image(const std::string &name, size_t size, char fill) {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }
  std::unique_ptr<App> app_;
  a2test::TempDir tmp_{"a2e_app"};
  std::string dir_;
  fs::path cwd_;
};

TEST_F(AppTest, KeysAndTextReachTheLatch) {
  open();
  // A non-null text goes in as text input and sym is ignored; otherwise sym and mod make a key
  // press. The latch holds the key's code with bit 7 set: Return is 0x0D, so 0x8D is expected.
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    const char *text;
    unsigned char latch;
  } cases[] = {
      {SDLK_UNKNOWN, 0, "a", 0xC1},          // the IIe's Caps Lock is on at start
      {SDLK_RETURN, 0, nullptr, 0x8D},
      {SDLK_ESCAPE, 0, nullptr, 0x9B},
      {SDLK_LEFT, 0, nullptr, 0x88},
      {SDLK_RIGHT, 0, nullptr, 0x95},
      {SDLK_DELETE, 0, nullptr, 0xFF},
      {SDLK_c, KMOD_LCTRL, nullptr, 0x83},
      {SDLK_LEFTBRACKET, KMOD_RCTRL, nullptr, 0x9B},
      {SDLK_UNKNOWN, 0, "{", 0xFB},
  };
  for (const Case &c : cases) {
    // Cleared each time so that a key that does nothing cannot pass on the previous key's value.
    A2_KEYBOARD = 0;
    if (c.text)
      text(c.text);
    else
      key(c.sym, c.mod);
    EXPECT_EQ(A2_KEYBOARD, c.latch) << (c.text ? c.text : SDL_GetKeyName(c.sym));
  }
  key(SDLK_CAPSLOCK);
  EXPECT_FALSE(app_->iie_caps());
  A2_KEYBOARD = 0;
  // With the IIe's Caps Lock off the letter stays lower case: 0x61 with bit 7 set is 0xE1.
  text("a");
  EXPECT_EQ(A2_KEYBOARD, 0xE1);
}

TEST_F(AppTest, AltKeysAreTheAppleKeys) {
  open();
  key(SDLK_LALT);
  EXPECT_EQ(A2_PB0, 1);
  key(SDLK_RALT);
  EXPECT_EQ(A2_PB1, 1);
  key(SDLK_LALT, 0, false);
  EXPECT_EQ(A2_PB0, 0);
  EXPECT_EQ(A2_PB1, 1);
  key(SDLK_RALT, 0, false);
  EXPECT_EQ(A2_PB1, 0);
}

TEST_F(AppTest, MouseActsAsTheJoystickOnlyWhenAsked) {
  auto move = [this](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    app_->handle(e);
  };
  auto button = [this](Uint8 b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    app_->handle(e);
  };
  open();
  // 7 differs from the 255 that the corner position would give, so an unwanted update would show.
  A2_PDL0_VALUE = A2_PDL1_VALUE = 7;
  move(559, 383);
  button(SDL_BUTTON_LEFT, true);
  EXPECT_EQ(A2_PDL0_VALUE, 7);
  EXPECT_EQ(A2_PB0, 0);
  app_.reset();

  open({"--mouse-joystick"});
  // The far corner (559, 383) maps to 255 on both axes. The centre fits scaling with truncation:
  // 280 * 255 / 559 is 127.7, giving 127. Positions outside the window clamp, so -20 gives 0 and
  // 900 gives 255.
  struct Case {
    int x, y, pdl0, pdl1;
  } cases[] = {{0, 0, 0, 0}, {559, 383, 255, 255}, {280, 192, 127, 127}, {-20, 900, 0, 255}};
  for (const Case &c : cases) {
    move(c.x, c.y);
    EXPECT_EQ(A2_PDL0_VALUE, c.pdl0) << c.x;
    EXPECT_EQ(A2_PDL1_VALUE, c.pdl1) << c.y;
  }
  button(SDL_BUTTON_LEFT, true);
  button(SDL_BUTTON_RIGHT, true);
  EXPECT_EQ(A2_PB0, 1);
  EXPECT_EQ(A2_PB1, 1);
  button(SDL_BUTTON_LEFT, false);
  EXPECT_EQ(A2_PB0, 0);
  // Push button 1 has two sources here, the right mouse button and right Alt. Releasing one must
  // not release it while the other is held.
  key(SDLK_RALT);
  button(SDL_BUTTON_RIGHT, false);
  EXPECT_EQ(A2_PB1, 1) << "Solid Apple still held";
}

TEST_F(AppTest, EmulatorKeys) {
  open();
  key(SDLK_F9);
  EXPECT_EQ(app_->palette(), 1);
  key(SDLK_F1);
  EXPECT_TRUE(app_->help_shown());
  key(SDLK_PAUSE);
  EXPECT_TRUE(app_->paused());
  key(SDLK_PAUSE);
  EXPECT_FALSE(app_->paused());
  // An arbitrary address, so the check below passes only if the reset reloads the program counter.
  C02_PC = 0x1234;
  key(SDLK_F2, KMOD_LCTRL);
  // The vector is stored low byte first: bytes 34 and 12 would give 0x1234.
  const uint16_t vector = static_cast<uint16_t>(a2_mmu_peek(0xFFFC) | a2_mmu_peek(0xFFFD) << 8);
  EXPECT_EQ(C02_PC, vector) << "Ctrl+F2 resets the processor";
  A2_MAIN[0x300] = 0x77;
  key(SDLK_F2);
  EXPECT_EQ(A2_MAIN[0x300], 0) << "F2 is a power cycle";
}

TEST_F(AppTest, DroppedImagesGoToTheirDrives) {
  open();
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 1);
  const std::string b = image("b.nib", A2_DISK_NIB_SIZE, 2);
  const std::string h = image("h.hdv", 800 * 512, 3);
  drop(a);
  EXPECT_STREQ(A2_DISK_PATH[0], a.c_str());
  drop(b, true);
  EXPECT_STREQ(A2_DISK_PATH[1], b.c_str()) << "Shift: drive 2, a nibble image stays a floppy";
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_NIB);
  drop(h);
  EXPECT_STREQ(A2_HDISK_PATH[0], h.c_str());
  drop(dir_ + "/missing.dsk");
  EXPECT_STREQ(A2_DISK_PATH[0], a.c_str()) << "a bad drop leaves the drive alone";
  EXPECT_NE(app_->status().find("missing.dsk"), std::string::npos) << app_->status();

  // The swap puts b in drive 1 and a in drive 2, so the Shift+F3 eject and Shift+F4 reinsert that
  // follow both act on a.
  key(SDLK_F5);
  EXPECT_STREQ(A2_DISK_PATH[0], b.c_str());
  EXPECT_STREQ(A2_DISK_PATH[1], a.c_str());
  key(SDLK_F3, KMOD_LSHIFT);
  EXPECT_EQ(A2_DISK[1], nullptr);
  key(SDLK_F4, KMOD_LSHIFT);
  EXPECT_STREQ(A2_DISK_PATH[1], a.c_str());
  app_->step();
  EXPECT_NE(app_->title().find("D1: b.nib"), std::string::npos) << app_->title();
  EXPECT_NE(app_->title().find("H1: h.hdv"), std::string::npos) << app_->title();
}

// A damaged WOZ dropped over a disk leaves the disk and says why; a WOZ's
// META title reaches the window title with printable characters only.
TEST_F(AppTest, DroppedWozIsCheckedAndItsTitleShownSafely) {
  open();
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 1);
  drop(a);
  ASSERT_STREQ(A2_DISK_PATH[0], a.c_str());
  // A WOZ of the disk, with a META title full of controls.
  const std::string w = dir_ + "/t.woz";
  ASSERT_TRUE(a2_disk_save_as(0, w.c_str()));
  a2test::Bytes f = a2test::read_file(w);
  // The literal is split after \x07 because the E that follows is a hex digit and would join the
  // escape.
  const std::string meta = "title\t\x1b]0;x\x07" "Ev\xff" "il\n";
  const uint32_t n = static_cast<uint32_t>(meta.size());
  // The chunk is appended as a four-letter id, a four-byte length with the low byte first, then
  // the data. The 18 bytes here give the length 12 00 00 00.
  for (const unsigned char c : std::string("META")) f.push_back(c);
  for (int i = 0; i < 4; i++) f.push_back(static_cast<uint8_t>(n >> (8 * i)));
  f.insert(f.end(), meta.begin(), meta.end());
  // The checksum covers everything after the 12-byte header and sits in bytes 8 to 11, low byte
  // first. It must be recomputed after the append, or this image too would be refused.
  const uint32_t crc = a2_woz_crc32(f.data() + 12, f.size() - 12);
  for (int i = 0; i < 4; i++) f[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
  ASSERT_TRUE(a2test::write_file(w, f));
  a2test::Bytes bad = f;
  // One byte is inverted and the checksum left as it was, so the mismatch is what the drop
  // reports.
  bad[f.size() / 2] ^= 0xFF;
  ASSERT_TRUE(a2test::write_file(dir_ + "/bad.woz", bad));

  drop(dir_ + "/bad.woz");
  EXPECT_STREQ(A2_DISK_PATH[0], a.c_str()) << "the disk stays";
  EXPECT_NE(app_->status().find("CRC32 does not match"), std::string::npos) << app_->status();
  EXPECT_NE(app_->status().find("stays in the drive"), std::string::npos) << app_->status();

  drop(w, true);
  ASSERT_STREQ(A2_DISK_PATH[1], w.c_str());
  app_->step();
  EXPECT_NE(app_->title().find("D2: t.woz (]0;xEvil)"), std::string::npos) << app_->title();
  // The cast matters where char is signed: a byte such as 0xFF would otherwise compare as
  // negative.
  for (const char c : app_->title()) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << app_->title();
}

// --type starts at once, while the firmware still clears the latch at
// start-up: the key it clears unread is typed again, none is lost.
TEST_F(AppTest, TypeKeepsItsFirstKey) {
  open({"--speed", "0", "--type", "hello"});
  for (int i = 0; i < 30; i++) app_->step();
  EXPECT_NE(screen_text().find("HELLO"), std::string::npos) << screen_text();
}

TEST_F(AppTest, PasteTypesTheClipboardIntoTheRunningMachine) {
  open({"--speed", "0"});  // flat out: the boot gives up on the empty drive sooner
  for (int i = 0; i < 10; i++) app_->step();
  ASSERT_EQ(SDL_SetClipboardText("hello\n"), 0);
  key(SDLK_v, KMOD_LCTRL);
  // Six keys: the five letters and the line end.
  EXPECT_NE(app_->status().find("pasting 6 keys"), std::string::npos) << app_->status();
  for (int i = 0; i < 20; i++) app_->step();
  EXPECT_NE(screen_text().find("HELLO"), std::string::npos) << screen_text();

  SDL_SetClipboardText("");
  A2_KEYBOARD = 0;
  key(SDLK_v, KMOD_LCTRL);
  // Ctrl+V is code 0x16, which reads 0x96 with bit 7 set.
  EXPECT_EQ(A2_KEYBOARD, 0x96) << "nothing to paste: Ctrl+V is the IIe's";
}

TEST_F(AppTest, QuitSavesChangedImages) {
  open();
  const std::string a = image("q.dsk", A2_DISK_DSK_SIZE, 0);
  drop(a);
  // The image was filled with zeros, so 0x42 can reach the file only from this change in memory.
  // The dirty flag is set by hand because no emulated write took place.
  A2_DISK[0][5] = 0x42;
  A2_DISK_DIRTY[0] = 1;
  quit();
  EXPECT_FALSE(app_->step());
  EXPECT_EQ(app_->finish(), 0);
  std::ifstream f(a, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_GT(bytes.size(), 5u);
  EXPECT_EQ(bytes[5], 0x42);
}

TEST_F(AppTest, QuitWithAFailedSaveAsksAgain) {
  open();
  const std::string a = image("gone/q.dsk", A2_DISK_DSK_SIZE, 0);
  drop(a);
  A2_DISK_DIRTY[0] = 1;
  // With its directory gone, the image cannot be written back to its path.
  fs::remove_all(dir_ + "/gone");
  quit();
  EXPECT_TRUE(app_->step()) << "the first quit keeps the changes open";
  EXPECT_NE(app_->status().find("quit again"), std::string::npos) << app_->status();
  EXPECT_EQ(A2_DISK_DIRTY[0], 1);
  quit();
  EXPECT_FALSE(app_->step());
  // The second quit ends the run although the save failed, and the exit status of 1 reports it.
  EXPECT_EQ(app_->finish(), 1);
}

}  // namespace
