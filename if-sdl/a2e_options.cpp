// a2e_options.cpp - command line parsing for a2e, over the shared table.
#include "a2e_options.h"

#include <cstdlib>
#include <cstring>

#include "a2options.h"

namespace a2e {

namespace {

// Each value links a row of OWN to its case in own_option: a2_parse_options passes the id of the
// matched row to that callback. A new option therefore needs a value here, a row in the table and
// a case in the switch.
enum OwnId { SPEED, SCALE, MUTE, READ_ONLY, MOUSE_JOYSTICK, TYPE_AFTER, SCREENSHOT_AFTER, QUIT_AFTER, AUDIO_STATS };

// a2e's own options; the disk, --rom-dir, --type, --palette and --help
// options are every front end's (a2options.h).
constexpr A2Option OWN[] = {
    {"--speed", "N", "multiple of real speed, 0 for unlimited (default 1)", SPEED},
    {"--scale", "N", "window size in multiples of 560 x 384 (default 2)", SCALE},
    {"--mute", nullptr, "no sound", MUTE},
    {"--read-only", nullptr, "never write an image back", READ_ONLY},
    {"--mouse-joystick", nullptr, "the mouse over the window acts as the joystick", MOUSE_JOYSTICK},
    {"--type-after", "S", "type the --type keys once the machine has run S seconds (default 0)", TYPE_AFTER},
    {"--screenshot-after", "S", "take a screenshot after S seconds (for tests)", SCREENSHOT_AFTER},
    {"--quit-after", "S", "quit after S seconds (for tests)", QUIT_AFTER},
    {"--audio-stats", nullptr, "at the end, say how often the sound ran dry (for the benchmark)", AUDIO_STATS},
    {nullptr, nullptr, "Keys: F1 shows the emulator's keys.", -1},
};

// strtod has to consume the whole string: "2x" stops at the x and an empty string leaves end at s,
// so both fail. The range test is negated as a whole so that a NaN, which compares false with
// everything, is refused too. On failure out keeps its old value.
bool parse_number(const char *s, double lo, double hi, double &out) {
  char *end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || *end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// ctx is the Options object that parse_options hands over as &opt. An id without a case is
// accepted and changes nothing.
bool own_option(void *ctx, int id, const char *value, std::string &err) {
  Options &opt = *static_cast<Options *>(ctx);
  double v = 0.0;
  // Leaves the number in v and, on failure, the message in err, so a case only has to return
  // false. With whole set, 2.5 is refused because it differs from its truncation 2; the range
  // check runs first and keeps that cast within an int.
  auto number = [&](const char *name, double lo, double hi, bool whole) {
    if (!parse_number(value, lo, hi, v) || (whole && v != static_cast<int>(v))) {
      err = std::string("bad value for ") + name + ": " + value;
      return false;
    }
    return true;
  };
  switch (id) {
    case SPEED:
      if (!number("--speed", 0.0, 1000.0, false)) return false;
      opt.speed = v;
      break;
    case SCALE:
      if (!number("--scale", 1.0, 8.0, true)) return false;
      opt.scale = static_cast<int>(v);
      break;
    case MUTE: opt.mute = true; break;
    case AUDIO_STATS: opt.audio_stats = true; break;
    case READ_ONLY: opt.read_only = true; break;
    case MOUSE_JOYSTICK: opt.mouse_joystick = true; break;
    case TYPE_AFTER:
      if (!number("--type-after", 0.0, 1e6, false)) return false;
      opt.type_after = v;
      break;
    case SCREENSHOT_AFTER:
      if (!number("--screenshot-after", 0.0, 1e6, false)) return false;
      opt.screenshot_after = v;
      break;
    case QUIT_AFTER:
      if (!number("--quit-after", 0.0, 1e6, false)) return false;
      opt.quit_after = v;
      break;
    default: break;
  }
  return true;
}

}  // namespace

std::string usage() {
  return a2_options_usage("a2e", "The emulated Apple IIe in a window, paced to real time, with sound.", OWN,
                          sizeof OWN / sizeof OWN[0]);
}

// Own options go straight into opt through the callback, the shared ones only after the whole line
// has parsed. After a false return opt may hold some of the former and none of the latter.
bool parse_options(int argc, const char *const argv[], Options &opt, std::string &err) {
  A2CommonOptions common;
  if (!a2_parse_options(argc, argv, OWN, sizeof OWN / sizeof OWN[0], own_option, &opt, common, err)) return false;
  opt.media = std::move(common.media);
  opt.rom_dir = std::move(common.rom_dir);
  opt.type = std::move(common.keys);
  opt.palette = common.palette;
  opt.help = common.help;
  opt.notes = std::move(common.notes);
  return true;
}

}  // namespace a2e
