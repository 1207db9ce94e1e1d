// a2e_options.h - the command line of the desktop front end.
//
// The shared option table (a2options.h) with a2e's own options: the disk
// and serial options are the iPod front end's, applied in the order given;
// --rom-dir, --type and --palette mean what they mean in a2run. Unlike the
// iPod's, this command line reports an unknown option or a missing value.
#pragma once

#include <string>
#include <vector>

#include "a2media.h"

namespace a2e {

using MediaOption = A2MediaOption;

struct Options {
  std::vector<MediaOption> media;
  std::string rom_dir;             // empty: the working directory
  double speed = 1.0;              // multiple of real speed, 0 unlimited
  int palette = 0;                 // 0-6
  int scale = 2;                   // window size in screens
  bool mute = false;
  bool read_only = false;
  bool mouse_joystick = false;
  bool audio_stats = false;
  bool help = false;
  std::vector<std::string> notes;  // lines for standard error (the clock card moved)
  std::string type;                // keys typed as a paste
  double type_after = 0.0;         // seconds of run time before typing them
  double screenshot_after = -1.0;  // seconds of run time, for tests
  double quit_after = -1.0;        // seconds of run time, for tests
};

// False with a one-line message in err for a bad command line.
bool parse_options(int argc, const char *const argv[], Options &opt, std::string &err);

// The --help text.
std::string usage();

}  // namespace a2e
