// a2e_app.h - the desktop front end's SDL layer: window, sound, input
// and the loop that paces the machine. The decisions it applies live in
// the a2e_* units without SDL; this class only moves events and pixels.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "a2e_keys.h"
#include "a2e_options.h"
#include "a2e_pacing.h"
#include "a2e_paste.h"
#include "a2roms.h"
#include "a2saves.h"
#include "a2e_screen.h"
#include "a2e_speaker.h"

namespace a2e {

class App {
 public:
  explicit App(const Options &opt);
  ~App();
  App(const App &) = delete;
  App &operator=(const App &) = delete;
  // Boots the machine, applies the command line and opens the window and
  // the sound; false (with the exit status) when there is no window.
  bool start(int &status);
  // Loop passes until quit; returns the exit status.
  int run();
  // One pass: events, a slice when due, sound, screen, saves, a sleep
  // until the next slice. False once the program should end.
  bool step();
  // The exit status after the last pass: saves what is still changed.
  int finish();
  void handle(const SDL_Event &e);
  bool paused() const { return paused_; }
  bool help_shown() const { return help_; }
  int palette() const { return palette_; }
  bool iie_caps() const { return iie_caps_; }
  const std::string &status() const { return status_; }
  const std::string &title() const { return title_; }

 private:
  bool open_window();
  void open_audio();
  void apply_media();
  void key_down(const SDL_KeyboardEvent &k);
  void key_up(const SDL_KeyboardEvent &k);
  void text(const char *utf8);
  void command(const KeyAction &a);
  void run_slice();
  void audio_after_slice();
  void sound_off();
  void fade_out();
  void poll_saves();
  void present(bool force);
  void update_title();
  void screenshot();
  void state(bool save);
  void drop(const char *path);
  void set_status(const std::string &s, bool also_stderr = false);
  void set_button(int i);
  void open_controllers();
  int window_scale() const;
  bool save_all_on_quit();

  Options opt_;
  A2RomSet roms_;
  SDL_Window *win_ = nullptr;
  SDL_Renderer *ren_ = nullptr;
  SDL_Texture *tex_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  int audio_rate_ = 0;
  std::unique_ptr<SpeakerResampler> speaker_;
  AudioPolicy audio_policy_{A2E_AUDIO_PREFILL, A2E_AUDIO_MAX_QUEUE};
  std::vector<int16_t> samples_;  // the speaker's, mono
  std::unique_ptr<ChipMix> chips_;
  std::vector<float> chip_l_, chip_r_;
  std::vector<int16_t> stereo_;   // frames for the device
  void queue_stereo(size_t n);
  void take_chips();
  void grab_mouse(bool on);
  bool mouse_grabbed_ = false;
  std::vector<uint8_t> frame_, shown_;
  Pacer pacer_;
  SpeedMeter meter_;
  A2SavePolicy saves_;
  PasteQueue paste_;
  ScreenWatch watch_;
  SDL_GameController *pad_ = nullptr;
  SDL_Joystick *joy_ = nullptr;

  bool quit_ = false, paused_ = false, full_speed_ = false, help_ = false;
  bool fullscreen_ = false, iie_caps_ = true, shot_taken_ = false,
       typed_ = false, quit_asked_ = false;
  bool key_taken_ = false;  // the program read the latch since a pasted key went in
  int palette_ = 0, last_speaker_ = 0;
  int state_slot_ = 1;  // F10 chooses, F11 saves into, F12 loads from a2e-state-N.a2s
  bool pb_key_[2] = {}, pb_joy_[2] = {}, pb_mouse_[2] = {};
  std::string ejected_[A2_SAVE_UNITS];
  int ejected_layout_[2] = {};
  std::string status_, title_;
  int64_t status_until_ = 0, start_ns_ = 0, next_slice_ = 0, last_present_ = 0;
  bool dirty_present_ = true;
};

}  // namespace a2e
