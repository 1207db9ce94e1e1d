// a2e_app.cpp - the desktop front end: the IIe in an SDL window, with sound,
// paced to real time.
//
// Runs: the machine in slices of one frame (17030 cycles) held to
// 1.0205 MHz by sleeping between slices; the screen through the shared
// renderer, scaled into a resizable window with its aspect kept; the
// speaker sampled after every instruction and resampled to the audio
// device; the host keyboard, clipboard, game controller (or the mouse) as
// the IIe's keyboard and game port; floppy and hard disk images inserted,
// swapped and written back safely.
//
// Leaves out: the vertical-blank flag (the core keeps it off), joystick
// axes past the first two paddles, and audio when no device opens.
//
// This file is the thin SDL layer; the decisions (keys, paste pacing,
// resampling, pacing, when to save) live in the a2e_* units beside it,
// which need no display.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2colors.h"
#include "a2disk.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2state.h"
#include "a2media.h"
#include "a2mmu.h"
#include "a2mockingboard.h"
#include "a2mouse.h"
#include "a2render.h"
#include "a2vars.h"
#include "a2textscreen.h"
#include "a2woz.h"
#include "a2e_app.h"
#include "a2drivebay.h"
#include "a2e_keys.h"
#include "a2e_options.h"
#include "a2e_pacing.h"
#include "a2e_paste.h"
#include "a2roms.h"
#include "a2saves.h"
#include "a2e_screen.h"
#include "a2e_speaker.h"
#include "a2machine.h"

#ifndef A2E_FIRMWARE_DIR
#define A2E_FIRMWARE_DIR ""
#endif

namespace a2e {

namespace {

constexpr int AUDIO_RATE = A2E_AUDIO_RATE;
constexpr int AUDIO_BLOCK = 512;                  // device buffer, samples
constexpr int AUDIO_FADE = AUDIO_RATE / 200;      // 5 ms to silence
// One sixtieth of a second in nanoseconds, the spacing step() aims for between pictures.
constexpr int64_t FRAME_NS = 16666667;            // screen refresh at full speed
// Lets a picture go out up to 2 ms early, so after about 14.7 ms. A slice that ends slightly early
// after a late one would otherwise miss its picture and leave it to the next slice.
constexpr int64_t PRESENT_SLACK_NS = 2000000;
// While paused no slice is due, so the loop wakes at least this often to expire the status line,
// redraw and look at pending saves.
constexpr int64_t PAUSED_POLL_MS = 50;
constexpr int64_t STATUS_NS = 3000000000LL;
constexpr int64_t NS_PER_MS = 1000000;
constexpr uint8_t LATCH_STROBE = A2_KEY_STROBE;
constexpr uint32_t PASTE_CHECK_CYCLES = 64;  // cycles between looks at the paste feed
constexpr int CODE_DELETE = 0x7F;  // past the printable characters: no case to turn
constexpr int AXIS_MIN = -32768;
// Axis values run from -32768 to 32767; taking off AXIS_MIN and scaling by PADDLE_MAX / AXIS_SPAN
// gives 0 to 255. A centred stick at 0 gives 32768 * 255 / 65535 = 127, and the largest product,
// 65535 * 255, still fits an int.
constexpr int AXIS_SPAN = 65535;
constexpr int PADDLE_MAX = 255;

// Host time from SDL's performance counter, with the tick length worked out once on the first
// call. The zero point is arbitrary, so callers use differences and deadlines, not the value
// itself.
int64_t now_ns() {
  static const double ns_per_tick = 1e9 / static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<int64_t>(static_cast<double>(SDL_GetPerformanceCounter()) * ns_per_tick);
}

// The result points into path and lives no longer than it does. A path without a slash comes back
// whole.
const char *base_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// SDL's key symbols as the translation table's keys.
int table_key(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KEY_RETURN;
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_BACKSPACE: return KEY_BACKSPACE;
    case SDLK_DELETE: return KEY_DELETE;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_UP: return KEY_UP;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_INSERT: return KEY_INSERT;
    case SDLK_PAUSE: return KEY_PAUSE;
    case SDLK_SCROLLLOCK: return KEY_SCROLLLOCK;
    case SDLK_PRINTSCREEN: return KEY_PRINTSCREEN;
    case SDLK_F1: return KEY_F1;
    case SDLK_F2: return KEY_F2;
    case SDLK_F3: return KEY_F3;
    case SDLK_F4: return KEY_F4;
    case SDLK_F5: return KEY_F5;
    case SDLK_F6: return KEY_F6;
    case SDLK_F7: return KEY_F7;
    case SDLK_F8: return KEY_F8;
    case SDLK_F9: return KEY_F9;
    case SDLK_F10: return KEY_F10;
    case SDLK_F11: return KEY_F11;
    case SDLK_F12: return KEY_F12;
    default: break;
  }
  // SDL gives printable keys their unshifted ASCII code, so these pass through as they are.
  // Everything else, such as a lone modifier, is KEY_NONE.
  if (sym >= 0x20 && sym < 0x7F) return static_cast<int>(sym);
  return KEY_NONE;
}

// Decodes one UTF-8 character of SDL's text input; advances p.
uint32_t next_codepoint(const char *&p) {
  const unsigned char c = static_cast<unsigned char>(*p++);
  if (c < 0x80) return c;
  // The lead byte tells how many continuation bytes follow: 0xC3 announces one, 0xE2 two, 0xF0
  // three.
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  // Drops the length bits of the lead byte. For C3 A9, more is 1 and the mask 0x1F, leaving 3; the
  // loop then makes (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = c & (0x3F >> more);
  // Stops at the first byte that is not a continuation. The terminating zero is one such byte, so
  // a sequence cut short does not run past the end of the string.
  while (more-- > 0 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
    cp = (cp << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
  return cp;
}

}  // namespace

// Only stores the options and sets the pacer's clock rate; SDL and the machine are touched first
// in start(), which can fail and report why.
App::App(const Options &opt) : opt_(opt), pacer_(A2E_CPU_HZ) {}


// Every handle is tested because start() may have given up halfway. The texture goes before its
// renderer, the renderer before its window, and SDL_Quit() comes last since the closing calls need
// SDL up.
App::~App() {
  if (pad_) SDL_GameControllerClose(pad_);
  if (joy_) SDL_JoystickClose(joy_);
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (tex_) SDL_DestroyTexture(tex_);
  if (ren_) SDL_DestroyRenderer(ren_);
  if (win_) SDL_DestroyWindow(win_);
  SDL_Quit();
}

bool App::open_window() {
  // Both hints must be set before the renderer and texture exist, because SDL reads them at
  // creation. Vsync is off because the pacer does the timing, and a present that waited for the
  // display would delay the slices.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  win_ = SDL_CreateWindow("a2e", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                          A2_RENDER_W * opt_.scale, A2_RENDER_H * opt_.scale,
                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!win_) return false;
  SDL_SetWindowMinimumSize(win_, A2_RENDER_W, A2_RENDER_H);
  ren_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_ACCELERATED);
  // A host without usable acceleration still gets a picture through the software renderer.
  if (!ren_) ren_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_SOFTWARE);
  if (!ren_) return false;
  // Letterboxed at a whole multiple of its size: the screen keeps its shape
  // and every dot the same size whatever the window's.
  SDL_RenderSetLogicalSize(ren_, A2_RENDER_W, A2_RENDER_H);
  SDL_RenderSetIntegerScale(ren_, SDL_TRUE);
  // RGBA32 means the bytes lie in memory as R, G, B, A on either byte order, matching a frame
  // buffer of four bytes per dot.
  tex_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, A2_RENDER_W,
                           A2_RENDER_H);
  return tex_ != nullptr;
}

void App::open_audio() {
  if (opt_.mute) return;
  SDL_AudioSpec want{}, have{};
  want.freq = AUDIO_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;  // the Mockingboard's chips left and right, the speaker in both
  want.samples = AUDIO_BLOCK;
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (audio_ == 0) {
    std::fprintf(stderr, "a2e: no sound: %s\n", SDL_GetError());
    return;
  }
  audio_rate_ = have.freq;
  // At --speed N the machine's cycles pass N times as fast.
  const double speed = opt_.speed > 0.0 ? opt_.speed : 1.0;
  speaker_ = std::make_unique<SpeakerResampler>(A2E_CPU_HZ * speed, audio_rate_);
  samples_.resize(static_cast<size_t>(audio_rate_));
  stereo_.resize(samples_.size() * 2);
  chips_ = std::make_unique<ChipMix>(audio_rate_);
  chip_l_.resize(samples_.size());
  chip_r_.resize(samples_.size());
  SDL_PauseAudioDevice(audio_, 0);
}

// An image that cannot be used is reported and the remaining ones are still tried, so the machine
// starts without it.
void App::apply_media() {
  std::string err;
  for (const MediaOption &m : opt_.media)
    if (!a2_media_apply(m, opt_.read_only, err)) std::fprintf(stderr, "a2e: %s\n", err.c_str());
}

// Brings up the machine first, then SDL, window, sound and controllers. On false, status holds the
// exit code: 2 for a bad --rom-dir, 1 when SDL or the window fails. On true it is left alone.
bool App::start(int &status) {
  const A2RomLookup roms = a2_find_roms(opt_.rom_dir, A2E_FIRMWARE_DIR);
  if (roms.bad_dir) {
    std::fprintf(stderr, "a2e: --rom-dir: '%s' is not a directory\n", opt_.rom_dir.c_str());
    status = 2;
    return false;
  }
  a2_report_roms(roms, opt_.rom_dir, A2E_FIRMWARE_DIR, "a2e", stderr);
  roms_ = roms.set;
  a2_boot_with_roms(roms_, 1);
  apply_media();
  palette_ = opt_.palette;
  pacer_.set_speed(opt_.speed);
  frame_.assign(A2_RENDER_BYTES, 0);
  // Filled with ones, unlike frame_, so that even a blank first picture differs from it and
  // present() uploads it.
  shown_.assign(A2_RENDER_BYTES, 1);

  // If the full set of subsystems fails, video alone is tried, so a host without sound or
  // controller support can still run. open_audio() then reports the missing sound.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0 &&
      SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "a2e: cannot start SDL: %s\n", SDL_GetError());
    status = 1;
    return false;
  }
  if (!open_window()) {
    std::fprintf(stderr, "a2e: cannot open a window: %s\n", SDL_GetError());
    status = 1;
    return false;
  }
  open_audio();
  open_controllers();
  SDL_StartTextInput();
  // All the clocks start from this one instant, taken after the slow setup, so loading time does
  // not count as lag to be made up. next_slice_ is already due, so the first step() runs the
  // machine.
  start_ns_ = now_ns();
  pacer_.restart(start_ns_);
  meter_.restart(start_ns_);
  next_slice_ = start_ns_;
  update_title();
  return true;
}

void App::open_controllers() {
  // Takes the first device that opens and then stops. One that fails to open leaves both pointers
  // null, so the next is tried.
  for (int i = 0; i < SDL_NumJoysticks() && !pad_ && !joy_; i++) {
    // A device SDL has a button mapping for is opened as a game controller; others are read as
    // plain joysticks by axis and button number.
    if (SDL_IsGameController(i))
      pad_ = SDL_GameControllerOpen(i);
    else
      joy_ = SDL_JoystickOpen(i);
  }
}

// Replaces any message still showing and restarts its three seconds. The picture is marked dirty
// because a status line changes nothing in the machine's screen that present() would notice.
void App::set_status(const std::string &s, bool also_stderr) {
  status_ = s;
  status_until_ = now_ns() + STATUS_NS;
  dirty_present_ = true;
  if (also_stderr) std::fprintf(stderr, "a2e: %s\n", s.c_str());
}

void App::set_button(int i) {
  // Keyboard, controller and mouse each keep their own state, and the button is down while any of
  // them holds it. Releasing the mouse button with Alt still held leaves it pressed.
  if (pb_key_[i] || pb_joy_[i] || pb_mouse_[i])
    a2_pb_down(i);
  else
    a2_pb_up(i);
}

// The whole multiple at which the screen is drawn now. The renderer's size counts real pixels,
// also on high-density displays; with room for 3 screens across and 2 down, the result is 2.
int App::window_scale() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(ren_, &w, &h) != 0) return opt_.scale;
  return std::max(1, std::min(w / A2_RENDER_W, h / A2_RENDER_H));
}

void App::screenshot() {
  const std::string name = free_screenshot_name(std::time(nullptr));
  // The screen as the machine shows it, without overlay or status line.
  std::vector<uint8_t> screen(A2_RENDER_BYTES);
  a2_render_screen(screen.data(), palette_, a2_render_flash_phase(A2_CLOCK));
  std::string err;
  if (write_png(name.c_str(), screen.data(), window_scale(), err)) {
    char cwd[4096];
    // Without a current directory the message just gives the bare file name.
    const bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
    set_status("screenshot saved as " + (have_cwd ? std::string(cwd) + "/" : std::string()) + name, true);
  } else {
    set_status("screenshot failed: " + err, true);
  }
}

// The machine into or out of a2e-state-N.a2s in the working directory. A
// save writes the changed images back first (unless -ro), since a state
// names its images by their files' content.
void App::state(bool save) {
  const std::string name = "a2e-state-" + std::to_string(state_slot_) + ".a2s";
  if (save) {
    if (!save_all_on_quit()) {
      set_status("save failed: an image could not be written back", true);
      return;
    }
    if (a2_state_save(name.c_str())) set_status("machine saved in " + name);
    else set_status(std::string("save failed: ") + a2_state_error(), true);
    return;
  }
  if (a2_state_load(name.c_str())) {
    paste_.clear();
    set_status("machine loaded from " + name);
  } else {
    set_status(std::string("load failed: ") + a2_state_error(), true);
  }
}

void App::drop(const char *path) {
  struct stat st;
  if (!a2_file_check_input(path, 0, UINT64_MAX) || stat(path, &st) != 0) {
    set_status("cannot use " + a2_file_shown(path) + ": " + a2_file_reason(a2_file_last()), true);
    return;
  }
  const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
  // The target is chosen from the path, the file's size and the Shift key, which is why stat() had
  // to succeed first.
  const int unit = a2_bay_drop_target(path, static_cast<uint64_t>(st.st_size), shift);
  std::string err;
  if (a2_bay_insert(unit, path, opt_.read_only, err)) {
    // The save timing belonged to the disk that was in this unit before and must not carry over to
    // the new one.
    saves_.forget(unit);
    set_status(std::string(unit >= A2_SAVE_HARD1 ? "hard disk 1: " : unit == 0 ? "drive 1: " : "drive 2: ") +
               base_name(path));
  } else {
    set_status(err, true);
  }
  update_title();
}

void App::command(const KeyAction &a) {
  switch (a.command) {
    case Command::none: break;
    case Command::help:
      help_ = !help_;
      dirty_present_ = true;
      break;
    case Command::power_cycle:
      a2_boot_with_roms(roms_, 0);
      paste_.clear();
      set_status("power cycle");
      break;
    case Command::reset:
      a2_reset();
      set_status("reset");
      break;
    case Command::pause:
      paused_ = !paused_;
      if (!paused_) {
        pacer_.restart(now_ns());
        next_slice_ = now_ns();
      }
      dirty_present_ = true;
      update_title();
      break;
    case Command::eject: {
      const int unit = A2_SAVE_FLOPPY1 + a.drive2;
      if (!a2_drive_loaded(unit)) {
        set_status("drive " + std::to_string(a.drive2 + 1) + " is empty");
        break;
      }
      const std::string path = a2_drive_path(unit);
      const int layout = a2_drive_layout(a.drive2);
      if (a2_bay_eject(unit, opt_.read_only)) {
        ejected_[unit] = path;
        ejected_layout_[a.drive2] = layout;
        saves_.forget(unit);
        set_status("ejected " + std::string(base_name(path.c_str())));
      } else {
        set_status(a2_bay_save_failure(unit) + "; the disk stays in drive " +
                       std::to_string(a.drive2 + 1),
                   true);
      }
      update_title();
      break;
    }
    case Command::reinsert: {
      const int unit = A2_SAVE_FLOPPY1 + a.drive2;
      if (ejected_[unit].empty()) {
        set_status("nothing to reinsert in drive " + std::to_string(a.drive2 + 1));
        break;
      }
      std::string err;
      if (a2_bay_insert(unit, ejected_[unit].c_str(), opt_.read_only, err)) {
        a2_drive_set_layout(a.drive2, ejected_layout_[a.drive2]);
        saves_.forget(unit);
        set_status("inserted " + std::string(base_name(ejected_[unit].c_str())));
      } else {
        set_status(err, true);
      }
      update_title();
      break;
    }
    case Command::swap:
      if (!opt_.read_only)
        for (int d = 0; d < 2; d++)
          if (!a2_bay_save(A2_SAVE_FLOPPY1 + d))
            set_status(a2_bay_save_failure(A2_SAVE_FLOPPY1 + d) + "; it stays changed", true);
      a2_drive_swap_floppies();
      saves_.forget(0);
      saves_.forget(1);
      if (status_.rfind("could not", 0) != 0 || now_ns() > status_until_) set_status("drives swapped");
      update_title();
      break;
    case Command::fullscreen:
      fullscreen_ = !fullscreen_;
      SDL_SetWindowFullscreen(win_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      dirty_present_ = true;
      break;
    case Command::full_speed:
      full_speed_ = !full_speed_;
      pacer_.set_speed(full_speed_ ? 0.0 : opt_.speed);
      pacer_.restart(now_ns());
      next_slice_ = now_ns();
      update_title();
      break;
    case Command::palette:
      palette_ = (palette_ + 1) % A2_PALETTE_COUNT;
      set_status("palette " + std::to_string(palette_));
      break;
    case Command::screenshot: screenshot(); break;
    case Command::state_slot:
      state_slot_ = state_slot_ % 8 + 1;
      set_status("state slot " + std::to_string(state_slot_) + " (F11 saves, F12 loads)");
      break;
    case Command::state_save: state(true); break;
    case Command::state_load: state(false); break;
    case Command::paste: {
      char *clip = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
      if (clip != nullptr && clip[0] != '\0') {
        paste_.set_text(clip);
        key_taken_ = false;
        set_status("pasting " + std::to_string(paste_.pending()) + " keys");
      } else if (a.code >= 0) {
        a2_key_down(static_cast<char>(a.code));
      }
      SDL_free(clip);
      break;
    }
    case Command::copy: {
      const std::string t = screen_text();
      SDL_SetClipboardText(t.c_str());
      set_status(t.empty() ? "no text on the screen" : "text screen copied");
      break;
    }
  }
}

// The mouse card's pointer follows the host mouse only while the window
// holds it: a click into the window captures it (hidden, relative moves),
// F7 or the window losing focus lets it go.
void App::grab_mouse(bool on) {
  if (on == mouse_grabbed_) return;
  mouse_grabbed_ = on;
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  if (!on) a2_mouse_host_button(false);
  set_status(on ? "mouse captured for the mouse card; F7 lets it go" : "mouse released");
}

void App::key_down(const SDL_KeyboardEvent &k) {
  const SDL_Keycode sym = k.keysym.sym;
  if (sym == SDLK_F7 && mouse_grabbed_) {
    grab_mouse(false);
    return;
  }
  if (sym == SDLK_LALT) {
    pb_key_[0] = true;
    set_button(0);
    return;
  }
  if (sym == SDLK_RALT || sym == SDLK_MODE) {
    pb_key_[1] = true;
    set_button(1);
    return;
  }
  if (sym == SDLK_CAPSLOCK) {
    if (!k.repeat) iie_caps_ = !iie_caps_;
    return;
  }
  KeyMods mods;
  mods.ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  mods.shift = (k.keysym.mod & KMOD_SHIFT) != 0;
  // Ctrl+Pause arrives as Break on some hosts; the key is the same.
  const int key = k.keysym.scancode == SDL_SCANCODE_PAUSE ? KEY_PAUSE : table_key(sym);
  const KeyAction a = translate_key(key, mods);
  if (a.command != Command::none) {
    if (!k.repeat) command(a);
    return;
  }
  // The IIe repeats a held key too.
  if (a.code >= 0 && !paused_) a2_key_down(static_cast<char>(a.code));
}

void App::key_up(const SDL_KeyboardEvent &k) {
  if (k.keysym.sym == SDLK_LALT) {
    pb_key_[0] = false;
    set_button(0);
  } else if (k.keysym.sym == SDLK_RALT || k.keysym.sym == SDLK_MODE) {
    pb_key_[1] = false;
    set_button(1);
  }
}

void App::text(const char *utf8) {
  // Ctrl combinations come as key presses.
  if ((SDL_GetModState() & KMOD_CTRL) != 0 || paused_) return;
  // The host's Caps Lock has already changed the case of the text SDL delivers, so the translation
  // is told of it along with the IIe's own.
  const bool host_caps = (SDL_GetModState() & KMOD_CAPS) != 0;
  for (const char *p = utf8; *p != '\0';) {
    const int c = translate_text(next_codepoint(p), host_caps, iie_caps_);
    // A negative result means the character has no key on the IIe, and it is dropped.
    if (c >= 0) a2_key_down(static_cast<char>(c));
  }
}

void App::handle(const SDL_Event &e) {
  switch (e.type) {
    case SDL_QUIT:
      // A failed save keeps the program open once, so the changes can
      // still be saved (free some space, then eject or quit again).
      if (save_all_on_quit() || quit_asked_) {
        quit_ = true;
      } else {
        quit_asked_ = true;
        set_status("changes not saved; quit again to lose them");
      }
      break;
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_KEYUP: key_up(e.key); break;
    case SDL_TEXTINPUT: text(e.text.text); break;
    case SDL_DROPFILE:
      drop(e.drop.file);
      SDL_free(e.drop.file);
      break;
    case SDL_WINDOWEVENT:
      dirty_present_ = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) grab_mouse(false);
      break;
    case SDL_MOUSEMOTION:
      if (mouse_grabbed_) a2_mouse_host_move(e.motion.xrel, e.motion.yrel);
      if (opt_.mouse_joystick && !pad_ && !joy_) {
        // With a logical size set, SDL gives positions in screen dots.
        a2_set_paddle(0, std::clamp(e.motion.x * PADDLE_MAX / (A2_RENDER_W - 1), 0, PADDLE_MAX));
        a2_set_paddle(1, std::clamp(e.motion.y * PADDLE_MAX / (A2_RENDER_H - 1), 0, PADDLE_MAX));
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!opt_.mouse_joystick && a2_mouse_installed() && e.button.button == SDL_BUTTON_LEFT) {
        if (!mouse_grabbed_) {
          // The click that captures is not the program's.
          if (e.type == SDL_MOUSEBUTTONDOWN) grab_mouse(true);
        } else {
          a2_mouse_host_button(e.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
      }
      if (opt_.mouse_joystick && (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT)) {
        const int i = e.button.button == SDL_BUTTON_LEFT ? 0 : 1;
        pb_mouse_[i] = e.type == SDL_MOUSEBUTTONDOWN;
        set_button(i);
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED:
      if (!pad_ && !joy_) open_controllers();
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (pad_ && e.cdevice.which == SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_))) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
      }
      break;
    case SDL_JOYDEVICEREMOVED:
      if (joy_ && e.jdevice.which == SDL_JoystickInstanceID(joy_)) {
        SDL_JoystickClose(joy_);
        joy_ = nullptr;
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        a2_set_paddle(e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1,
                      (e.caxis.value - AXIS_MIN) * PADDLE_MAX / AXIS_SPAN);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int b = e.cbutton.button;
      int i = -1;
      if (b == SDL_CONTROLLER_BUTTON_A || b == SDL_CONTROLLER_BUTTON_X) i = 0;
      if (b == SDL_CONTROLLER_BUTTON_B || b == SDL_CONTROLLER_BUTTON_Y) i = 1;
      if (i >= 0) {
        pb_joy_[i] = e.type == SDL_CONTROLLERBUTTONDOWN;
        set_button(i);
      }
      break;
    }
    case SDL_JOYAXISMOTION:
      if (joy_ && e.jaxis.which == SDL_JoystickInstanceID(joy_) && e.jaxis.axis < 2)
        a2_set_paddle(e.jaxis.axis, (e.jaxis.value - AXIS_MIN) * PADDLE_MAX / AXIS_SPAN);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (joy_ && e.jbutton.which == SDL_JoystickInstanceID(joy_) && e.jbutton.button < 2) {
        pb_joy_[e.jbutton.button] = e.type == SDL_JOYBUTTONDOWN;
        set_button(e.jbutton.button);
      }
      break;
    default: break;
  }
}

// Runs one slice with hooks that reach this object through ctx, then asks the pacer when the next
// is due. Events are handled between slices, so the paste state seen at the start cannot be
// replaced by the user midway.
void App::run_slice() {
  struct Hooks {
    static void speaker(void *ctx) {
      App &app = *static_cast<App *>(ctx);
      const int s = a2_speaker_output();
      // Reports that leave the level as it was are ignored; the resampler needs just the moments
      // of change.
      if (s == app.last_speaker_) return;
      app.last_speaker_ = s;
      // Edges are stamped with the low 32 bits of the cycle clock. The advance() and reset() calls
      // cut it the same way, and all three must stay on one time scale.
      if (app.audio_policy_.on()) app.speaker_->edge(static_cast<uint32_t>(A2_CLOCK), s);
    }
    // The program read $C000 while a pasted key waited: it took it.
    static void key_read(void *ctx) { static_cast<App *>(ctx)->key_taken_ = true; }
    // The next pasted key goes in once the program has read the last one.
    // Pasted keys are typed: the IIe's Caps Lock applies to them too.
    static bool paste(void *ctx) {
      App &app = *static_cast<App *>(ctx);
      // While the strobe is set the program has not yet cleared the last key, and a new one would
      // overwrite it.
      if (app.paste_.active() && (A2_KEYBOARD & LATCH_STROBE) == 0) {
        int k = app.paste_.next(A2_KEYBOARD, app.key_taken_);
        // Control codes skip the translation. The host's Caps Lock is given as off, since pasted
        // text already has the case it should have.
        if (k >= ' ' && k < CODE_DELETE) k = translate_text(static_cast<uint32_t>(k), false, app.iie_caps_);
        if (k >= 0) {
          a2_key_down(static_cast<char>(k));
          app.key_taken_ = false;
        }
      }
      // The hook stands where a stop test goes but is used to feed keys, so it lets the slice run
      // on.
      return false;
    }
  };
  A2RunHooks hooks;
  hooks.ctx = this;
  hooks.speaker = Hooks::speaker;
  // Without a paste these hooks stay unset, sparing ordinary slices the checks.
  if (paste_.active()) {
    hooks.key_read = Hooks::key_read;
    hooks.stop = Hooks::paste;
    hooks.check_cycles = PASTE_CHECK_CYCLES;
  }
  // Every instruction takes at least one cycle; the count bounds the slice
  // even on a bus that charges none.
  const A2RunResult r = a2_run(A2E_SLICE_CYCLES, A2E_SLICE_CYCLES, hooks);
  meter_.add(r.cycles);
  const int64_t t = now_ns();
  // slice_done() gives the delay from t, measured right after the run, so the host time the slice
  // took is already known to the pacer.
  next_slice_ = t + pacer_.slice_done(r.cycles, t);
}

// The speaker's n samples in samples_, with the chips beside them, to the
// device.
void App::queue_stereo(size_t n) {
  chips_->mix(samples_.data(), n, stereo_.data());
  SDL_QueueAudio(audio_, stereo_.data(), static_cast<Uint32>(n * 2 * sizeof(int16_t)));
}

// The Mockingboard's samples up to now, when one is in a slot.
void App::take_chips() {
  if (!a2_mb_installed()) return;
  for (;;) {
    const int n = a2_mb_audio_take(chip_l_.data(), chip_r_.data(), static_cast<int>(chip_l_.size()),
                                   static_cast<uint32_t>(A2_CLOCK));
    if (n <= 0) break;
    chips_->add(chip_l_.data(), chip_r_.data(), static_cast<size_t>(n));
  }
}

// The speaker stops mid-swing: take what is left, then ramp to silence
// rather than cut; the chips stop rendering until the sound starts again.
void App::fade_out() {
  speaker_->advance(static_cast<uint32_t>(A2_CLOCK));
  take_chips();
  size_t n = speaker_->take(samples_.data(), samples_.size());
  if (n > 0) queue_stereo(n);
  n = speaker_->fade_out(samples_.data(), AUDIO_FADE);
  chips_->fade(samples_.data(), n, stereo_.data());
  SDL_QueueAudio(audio_, stereo_.data(), static_cast<Uint32>(n * 2 * sizeof(int16_t)));
  a2_mb_audio_rate(0, static_cast<uint32_t>(A2_CLOCK));
}

void App::sound_off() {
  if (speaker_ && audio_policy_.turn_off()) fade_out();
}

void App::audio_after_slice() {
  if (!speaker_) return;
  const bool want = !paused_ && !full_speed_ && !pacer_.unlimited();
  const size_t queued = SDL_GetQueuedAudioSize(audio_) / (2 * sizeof(int16_t));
  const AudioPolicy::Step step = audio_policy_.after_slice(want, queued);
  switch (step) {
    case AudioPolicy::Step::quiet: break;
    case AudioPolicy::Step::stop: fade_out(); break;
    case AudioPolicy::Step::start: {
      // From silence, with the speaker where it rests and the chips
      // rendering from now at the speaker's rate.
      last_speaker_ = a2_speaker_output();
      speaker_->reset(static_cast<uint32_t>(A2_CLOCK), last_speaker_);
      chips_->reset();
      const double speed = opt_.speed > 0.0 ? opt_.speed : 1.0;
      a2_mb_audio_rate(a2_mb_installed() ? audio_rate_ / speed : 0.0, static_cast<uint32_t>(A2_CLOCK));
      std::fill(stereo_.begin(), stereo_.begin() + 2 * audio_policy_.prefill(), 0);
      SDL_QueueAudio(audio_, stereo_.data(), static_cast<Uint32>(audio_policy_.prefill() * 2 * sizeof(int16_t)));
      break;
    }
    case AudioPolicy::Step::feed:
    case AudioPolicy::Step::drop: {
      // The slice's samples are taken either way; a full queue drops them.
      speaker_->advance(static_cast<uint32_t>(A2_CLOCK));
      take_chips();
      const size_t n = speaker_->take(samples_.data(), samples_.size());
      if (n > 0 && step == AudioPolicy::Step::feed) queue_stereo(n);
      else if (n > 0) chips_->mix(samples_.data(), n, stereo_.data());
      break;
    }
  }
}

void App::poll_saves() {
  if (opt_.read_only) return;
  const int64_t ms = now_ns() / NS_PER_MS;
  for (int unit = 0; unit < A2_SAVE_UNITS; unit++) {
    if (!a2_drive_loaded(unit)) continue;
    // The timer decides from drive activity, unsaved changes and the time whether this unit is due
    // now.
    if (!saves_.poll(unit, a2_drive_activity(unit), a2_drive_dirty(unit), ms)) continue;
    const bool ok = a2_bay_save(unit);
    // The outcome goes back to the timer with the time, so it knows of a failed save as well as a
    // good one.
    saves_.saved(unit, ok, ms);
    if (!ok) set_status(a2_bay_save_failure(unit) + "; the changes are kept", true);
  }
}

void App::present(bool force) {
  const int flash = a2_render_flash_phase(A2_CLOCK);
  // changed() is called first so that it runs on forced calls too and keeps its record current.
  if (!watch_.changed(palette_, flash) && !force) return;
  a2_render_screen(frame_.data(), palette_, flash);
  if (help_) draw_text_box(frame_.data(), a2e_help_lines, a2e_help_count);
  if (paused_) {
    static const char *const paused_line[] = {"Paused - press Pause to go on"};
    draw_text_box(frame_.data(), paused_line, 1);
  }
  if (!status_.empty()) draw_status(frame_.data(), status_.c_str());
  // A still screen costs no upload.
  if (!force && frame_ == shown_) return;
  // shown_ now holds the picture being uploaded, for the next comparison, and frame_ gets the
  // older buffer to draw over, with no copying.
  frame_.swap(shown_);
  SDL_UpdateTexture(tex_, nullptr, shown_.data(), A2_RENDER_W * 4);
  SDL_SetRenderDrawColor(ren_, 0, 0, 0, 255);
  // Clearing paints the borders around the scaled screen black.
  SDL_RenderClear(ren_);
  SDL_RenderCopy(ren_, tex_, nullptr, nullptr);
  SDL_RenderPresent(ren_);
}

void App::update_title() {
  std::string t = "a2e";
  const char *labels[A2_SAVE_UNITS] = {"D1", "D2", "H1", "H2"};
  for (int unit = 0; unit < A2_SAVE_UNITS; unit++) {
    if (unit >= A2_SAVE_HARD1 && !a2_drive_loaded(unit)) continue;
    t += std::string("  ") + labels[unit] + ": " +
         (a2_drive_loaded(unit) ? a2_printable_text(base_name(a2_drive_path(unit))) : "-");
    // A WOZ image's META title, where it has one, printable characters only.
    const std::string title = unit < A2_SAVE_HARD1 ? a2_printable_text(a2_woz_title(unit)) : "";
    if (!title.empty()) t += " (" + title + ")";
  }
  char speed[48];
  std::snprintf(speed, sizeof speed, "  %.2f MHz", meter_.mhz());
  t += speed;
  if (paused_) t += "  [paused]";
  if (pacer_.unlimited()) t += "  [full speed]";
  if (t != title_) {
    title_ = t;
    SDL_SetWindowTitle(win_, title_.c_str());
  }
}

bool App::save_all_on_quit() {
  if (opt_.read_only) return true;
  bool ok = true;
  for (int unit = 0; unit < A2_SAVE_UNITS; unit++) {
    // Goes on after a failure, so one bad disk does not keep the others from being saved.
    if (!a2_drive_loaded(unit) || a2_bay_save(unit)) continue;
    std::fprintf(stderr, "a2e: %s\n", a2_bay_save_failure(unit).c_str());
    ok = false;
  }
  return ok;
}

// One pass of the main loop: events, timed options, a slice if due, sound, picture, title, then
// sleep. False ends run().
bool App::step() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  if (quit_) return false;
  int64_t t = now_ns();
  const double run_s = static_cast<double>(t - start_ns_) / 1e9;
  // Checked before the quit option, so with equal times for both the screenshot is still taken.
  // The time is host time since start(), pauses included.
  if (opt_.screenshot_after >= 0.0 && !shot_taken_ && run_s >= opt_.screenshot_after) {
    shot_taken_ = true;
    screenshot();
  }
  if (opt_.quit_after >= 0.0 && run_s >= opt_.quit_after) return false;
  // Typed through the paste queue: each key once the last one was read.
  if (!typed_ && !opt_.type.empty() && run_s >= opt_.type_after) {
    typed_ = true;
    paste_.set_keys(opt_.type);
    key_taken_ = false;
  }

  bool ran = false;
  // Input can end the sleep early; the machine then waits for its due time, so typing or moving
  // the mouse does not speed it up.
  if (!paused_ && t >= next_slice_) {
    if (pacer_.unlimited()) {
      // Flat out: slices back to back, the screen and events at 60 Hz.
      do run_slice();
      while (now_ns() - t < FRAME_NS);
    } else {
      run_slice();
    }
    ran = true;
  }
  // Runs on passes without a slice too, which is how a pause gets to silence the speaker.
  audio_after_slice();
  t = now_ns();
  if (!status_.empty() && t >= status_until_) {
    status_.clear();
    dirty_present_ = true;
  }
  // At real speed every slice shows a frame; faster, about 60 a second.
  if (dirty_present_ || (ran && t - last_present_ >= FRAME_NS - PRESENT_SLACK_NS) ||
      t - last_present_ > FRAME_NS) {
    present(dirty_present_);
    dirty_present_ = false;
    last_present_ = t;
    // Saves are looked at about as often as the picture, also while paused, rather than on every
    // wake-up.
    poll_saves();
  }
  if (meter_.update(t)) update_title();
  // Keeps the paused time out of the next speed reading.
  if (paused_) meter_.restart(t);

  // Sleep until the next slice is due, waking for input.
  int64_t wait_ms = paused_ ? PAUSED_POLL_MS : (next_slice_ - now_ns() + NS_PER_MS - 1) / NS_PER_MS;
  // The wait was rounded up to whole milliseconds, so 0.3 ms left sleeps 1 ms instead of spinning.
  // With no event buffer given, SDL leaves the event queued for the next pass to handle.
  if (wait_ms > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(wait_ms));
  return !quit_;
}

int App::finish() {
  sound_off();
  if (opt_.audio_stats)
    std::printf("a2e: audio: %lu slices played, %lu underruns\n", audio_policy_.slices(), audio_policy_.underruns());
  return save_all_on_quit() ? 0 : 1;
}

int App::run() {
  while (step()) {
  }
  return finish();
}

}  // namespace a2e
