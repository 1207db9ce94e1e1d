// The SDL backend without a display (SDL's dummy video driver): desktop
// input becomes the iPod's key values, the pointer stays on the display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "a2test.h"
#include "nano-X.h"

namespace {

class NanoxSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_GE(GrOpen(), 0) << SDL_GetError();
    wid = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 160, 128, 0, 0xFF000000, 0xFF000000);
    ASSERT_NE(wid, 0u);
    GrSelectEvents(wid, 0x20018E);
    GrMapWindow(wid);
    drain(1000, 30);   // the exposures of mapping
  }
  void TearDown() override { GrClose(); }

  // Poll as the program does, until n events or the time is up.
  std::vector<GR_EVENT> drain(size_t n, uint32_t ms = 500) {
    std::vector<GR_EVENT> got;
    uint32_t t0 = SDL_GetTicks();
    while (got.size() < n && SDL_GetTicks() - t0 < ms) {
      GR_EVENT e;
      GrCheckNextEvent(&e);
      if (e.type != GR_EVENT_TYPE_NONE) got.push_back(e);
    }
    return got;
  }

  // A press: down and up again (the menu key arrives at its release).
  static void key(SDL_Keycode k) {
    key_down(k);
    key_up(k);
  }
  static void key_down(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  }
  static void key_up(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  }

  GR_WINDOW_ID wid = 0;
};

TEST_F(NanoxSdl, ControlsArriveAsTheirKeyValues) {
  const SDL_Keycode keys[] = {SDLK_w, SDLK_m, SDLK_d, SDLK_f, SDLK_l, SDLK_r, SDLK_RETURN, SDLK_a};
  for (SDL_Keycode k : keys) key(k);
  std::vector<GR_EVENT> got = drain(7);
  const int want[] = {'w', 'm', 'd', 'f', 'l', 'r', 13};
  ASSERT_EQ(got.size(), 7u) << "a key that is no iPod control is dropped";
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(got[i].type, GR_EVENT_TYPE_KEY_DOWN);
    EXPECT_EQ(got[i].keystroke.ch, want[i]);
    EXPECT_EQ(got[i].keystroke.wid, wid);
  }
}

// A window that asks for key-up events gets the release of a control
// (the action button held as a mouse button); the menu key keeps its timing.
TEST_F(NanoxSdl, AWindowThatAsksGetsTheRelease) {
  GrSelectEvents(wid, 0x20038E);
  key(SDLK_RETURN);
  key(SDLK_m);
  std::vector<GR_EVENT> got = drain(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].type, GR_EVENT_TYPE_KEY_DOWN);
  EXPECT_EQ(got[1].type, GR_EVENT_TYPE_KEY_UP);
  EXPECT_EQ(got[1].keystroke.ch, 13);
  EXPECT_EQ(got[2].type, GR_EVENT_TYPE_KEY_DOWN);
  EXPECT_EQ(got[2].keystroke.ch, 'm');
  EXPECT_TRUE(drain(1, 100).empty()) << "the menu key's release is in its press";
}

// Held down, the menu key is a long press, sent once while it is held;
// its release then sends nothing.
TEST_F(NanoxSdl, HeldMenuKeyIsALongPress) {
  key_down(SDLK_m);
  std::vector<GR_EVENT> got = drain(1, 3000);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, GR_EVENT_TYPE_KEY_DOWN);
  EXPECT_EQ(got[0].keystroke.ch, NX_KEY_MENU_HELD);
  key_down(SDLK_m);   // the keyboard's repeat
  key_up(SDLK_m);
  EXPECT_TRUE(drain(1, 100).empty());
}

TEST_F(NanoxSdl, WheelTurnsLeftAndRight) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  SDL_PushEvent(&e);
  e.wheel.y = -1;
  SDL_PushEvent(&e);
  std::vector<GR_EVENT> got = drain(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].keystroke.ch, 'l');
  EXPECT_EQ(got[1].keystroke.ch, 'l');
  EXPECT_EQ(got[2].keystroke.ch, 'r');
}

TEST_F(NanoxSdl, PointerStaysOnTheDisplay) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 400;
  e.motion.y = -3;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 12;
  e.button.y = 34;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  std::vector<GR_EVENT> got = drain(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].type, GR_EVENT_TYPE_MOUSE_POSITION);
  EXPECT_EQ(got[0].mouse.x, 159);
  EXPECT_EQ(got[0].mouse.y, 0);
  EXPECT_EQ(got[1].type, GR_EVENT_TYPE_BUTTON_DOWN);
  EXPECT_EQ(got[1].button.x, 12);
  EXPECT_EQ(got[1].button.y, 34);
  EXPECT_EQ(got[1].button.changebuttons, GR_BUTTON_L);
  EXPECT_EQ(got[2].type, GR_EVENT_TYPE_BUTTON_UP);
}

TEST_F(NanoxSdl, RepaintRequestBecomesAnExposure) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&e);
  std::vector<GR_EVENT> got = drain(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, GR_EVENT_TYPE_EXPOSURE);
  EXPECT_EQ(got[0].exposure.width, 160);
  EXPECT_EQ(got[0].exposure.height, 128);
}

TEST_F(NanoxSdl, UnselectedEventsAreDropped) {
  GrSelectEvents(wid, GR_EVENT_MASK_EXPOSURE);
  key(SDLK_m);
  EXPECT_TRUE(drain(1, 100).empty());
}

// Closing the desktop window ends the program as quit does: status 0.
TEST(NanoxSdlExit, ClosingTheWindowExitsWithZero) {
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (GrOpen() < 0) std::exit(3);
        GR_WINDOW_ID w = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 160, 128, 0, 0, 0);
        GrSelectEvents(w, 0x20018E);
        GrMapWindow(w);
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        uint32_t t0 = SDL_GetTicks();
        while (SDL_GetTicks() - t0 < 1000) {
          GR_EVENT ev;
          GrCheckNextEvent(&ev);
        }
        std::exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

// Where no display can be reached SDL offers its offscreen driver, which
// shows nothing: the backend takes that as no display, as GrOpen reports.
void no_display_env_(void) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
}

TEST(NanoxSdlNoDisplay, GrOpenFails) {
  EXPECT_EXIT(
      {
        no_display_env_();
        std::exit(GrOpen() < 0 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

// The program's output and exit status, run in a fresh directory with no
// display.
struct IipodRun {
  std::string out;
  int status = -1;
};
IipodRun run_iipod_(const char *arg) {
  IipodRun r;
  a2test::TempDir dir("iipod_nodisplay");
  if (!dir.ok()) return r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    no_display_env_();
    dup2(out[1], 1);
    close(out[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(20);
    execl(A2_BIN_DIR "/iipod", "iipod", arg, static_cast<char *>(nullptr));
    _exit(21);
  }
  close(out[1]);
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

// --help needs no display: the options, then status 0.
TEST(NanoxSdlNoDisplay, IipodHelpPrintsTheOptionsAndExitsWithZero) {
  IipodRun r = run_iipod_("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: iipod", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("-d1 FILE"), std::string::npos) << r.out;
}

// Waiting: a pushed event ends the wait at once, none runs the time out.
TEST_F(NanoxSdl, WaitingEndsWithAnEventOrTheTimeout) {
  uint32_t t0 = SDL_GetTicks();
  GR_EVENT e;
  GrGetNextEventTimeout(&e, 120);
  EXPECT_EQ(e.type, GR_EVENT_TYPE_TIMEOUT);
  EXPECT_GE(SDL_GetTicks() - t0, 120u);
  key_down(SDLK_r);
  GrGetNextEventTimeout(&e, 10000);
  ASSERT_EQ(e.type, GR_EVENT_TYPE_KEY_DOWN);
  EXPECT_EQ(e.keystroke.ch, 'r');
}

// The program says so in the system's words and ends with status 1.
TEST(NanoxSdlNoDisplay, IipodPrintsTheMessageAndExitsWithOne) {
  a2test::TempDir dir("iipod_nodisplay");
  ASSERT_TRUE(dir.ok());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    no_display_env_();
    dup2(out[1], 1);
    close(out[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(20);
    execl(A2_BIN_DIR "/iipod", "iipod", static_cast<char *>(nullptr));
    _exit(21);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(text, "Could not enter graphics mode.");
}

}  // namespace
