// a2e_options.cpp - command line parsing for a2e.
#include "a2e_options.h"

#include <cstdlib>
#include <cstring>

#include "a2keys.h"

namespace a2e {

const char *const a2e_usage =
    "usage: a2e [options]\n"
    "  -d1 FILE, -d2 FILE   floppy image in drive 1 or 2 (.nib nibble, .po ProDOS order)\n"
    "  -d1po -d1do -d1n     drive 1's layout: ProDOS order, DOS order, nibble (after -d1)\n"
    "  -d2po -d2do -d2n     the same for drive 2\n"
    "  -h1 FILE, -h2 FILE   hard disk image as unit 1 or 2 (slot 7)\n"
    "  -s1 FILE, -s2 FILE   file behind the serial card in slot 1 or 2\n"
    "  --rom-dir DIR        read the ROM files from DIR (default: working directory)\n"
    "  --speed N            multiple of real speed, 0 for unlimited (default 1)\n"
    "  --palette N          colour palette 0-6 (default 0)\n"
    "  --scale N            window size in multiples of 560 x 384 (default 2)\n"
    "  --mute               no sound\n"
    "  --read-only          never write an image back\n"
    "  --mouse-joystick     the mouse over the window acts as the joystick\n"
    "  --type TEXT          type TEXT into the keyboard (\\r Return, \\e Escape, \\xNN)\n"
    "  --type-after S       ... once the machine has run S seconds (default 0)\n"
    "  --screenshot-after S take a screenshot after S seconds (for tests)\n"
    "  --quit-after S       quit after S seconds (for tests)\n"
    "  --help               this text\n"
    "Keys: F1 shows the emulator's keys.\n";

namespace {

bool parse_number(const char *s, double lo, double hi, double &out) {
  char *end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || *end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

}  // namespace

std::string unescape_keys(const std::string &text) {
  return a2_keys_decode(text.c_str(), A2KeysEscapes::lenient).keys;
}

bool parse_options(int argc, const char *const argv[], Options &opt, std::string &err) {
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    MediaOption m;
    if (a2_media_option(a, m)) {
      if (m.kind != MediaOption::order) {
        if (value == nullptr) {
          err = std::string("option ") + a + " needs a file name";
          return false;
        }
        m.file = value;
        i++;
      }
      opt.media.push_back(m);
      continue;
    }
    auto number = [&](double lo, double hi, double &out) {
      if (value == nullptr) {
        err = std::string("option ") + a + " needs a value";
        return false;
      }
      if (!parse_number(value, lo, hi, out)) {
        err = std::string("bad value for ") + a + ": " + value;
        return false;
      }
      i++;
      return true;
    };
    double v = 0.0;
    if (std::strcmp(a, "--rom-dir") == 0) {
      if (value == nullptr) {
        err = "option --rom-dir needs a directory";
        return false;
      }
      opt.rom_dir = value;
      i++;
    } else if (std::strcmp(a, "--type") == 0) {
      if (value == nullptr) {
        err = "option --type needs the keys to type";
        return false;
      }
      opt.type = unescape_keys(value);
      i++;
    } else if (std::strcmp(a, "--speed") == 0) {
      if (!number(0.0, 1000.0, v)) return false;
      opt.speed = v;
    } else if (std::strcmp(a, "--palette") == 0) {
      if (!number(0.0, 6.0, v) || v != static_cast<int>(v)) {
        if (err.empty()) err = std::string("bad value for --palette: ") + value;
        return false;
      }
      opt.palette = static_cast<int>(v);
    } else if (std::strcmp(a, "--scale") == 0) {
      if (!number(1.0, 8.0, v) || v != static_cast<int>(v)) {
        if (err.empty()) err = std::string("bad value for --scale: ") + value;
        return false;
      }
      opt.scale = static_cast<int>(v);
    } else if (std::strcmp(a, "--type-after") == 0) {
      if (!number(0.0, 1e6, v)) return false;
      opt.type_after = v;
    } else if (std::strcmp(a, "--screenshot-after") == 0) {
      if (!number(0.0, 1e6, v)) return false;
      opt.screenshot_after = v;
    } else if (std::strcmp(a, "--quit-after") == 0) {
      if (!number(0.0, 1e6, v)) return false;
      opt.quit_after = v;
    } else if (std::strcmp(a, "--mute") == 0) {
      opt.mute = true;
    } else if (std::strcmp(a, "--read-only") == 0) {
      opt.read_only = true;
    } else if (std::strcmp(a, "--mouse-joystick") == 0) {
      opt.mouse_joystick = true;
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      opt.help = true;
    } else {
      err = std::string("unknown option: ") + a;
      return false;
    }
  }
  return true;
}

}  // namespace a2e
