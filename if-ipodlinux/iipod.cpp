// iipod.cpp - the iPod front end's start-up, command line and its one loop.
//
// Start-up prints the options for --help, opens Nano-X, powers the machine
// on with the ROM files of the working directory (the missing ones from the
// firmware beside the program), mounts what the command line names (what
// cannot be used is said on the screen), then makes the 160 x 128 window,
// its off-screen pixmap and one graphics context and draws the first frame. The loop takes at most one
// event, runs the machine for a slice of at most 1000 cycles or 1000
// instructions, and ends a frame whenever the cycle counter has moved on by
// more than a frame's cycles since the last one (or 60000 instructions have
// run). A slice ends at the instruction that makes a
// frame due, so frames fall where a poll per instruction would put them.
// At the end of a frame the pacer (pace.h) says whether to draw it and how
// long the machine is ahead of the host's clock; the loop waits that long
// for an event. Paused or in the menu it only waits. After each timed frame
// the images the machine wrote are saved by the shared policy (media.cpp),
// and the speaker's samples go to the sound device when there is one
// (sound.h). Only the quit action (keyboard.cpp, menu.cpp) ends it.
#include "iipod.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "a2disk.h"
#include "a2drives.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2slots.h"
#include "a2media.h"
#include "a2options.h"
#include "a2roms.h"
#include "browse.h"
#include "a2vars.h"
#include "ifvars.h"
#include "keyboard.h"
#include "media.h"
#include "menu.h"
#include "pace.h"
#include "pointer.h"
#include "sound.h"
#include "video.h"

namespace {

constexpr int A2_PDL_FULL = 255;

constexpr const char *A2_READ_ONLY_OPTION = "-ro";  // no image is ever written back
constexpr const char *A2_SOUND_OPTION = "--sound";  // the speaker through /dev/dsp
constexpr const char *A2_SLOT_OPTION = "--slot";    // N=CARD: the machine description
constexpr const char *A2_DSP_OPTION = "--dsp";      // ... through another device
constexpr const char *A2_MOCKINGBOARD_OPTION = "--mockingboard";  // the card in its usual slot
constexpr const char *A2_MOUSE_CARD_OPTION = "--mouse-card";

constexpr const char *A2_USAGE =
    "usage: iipod [options]\n"
    "  -d1 FILE, -d2 FILE   a floppy image into drive 1 or 2 (.dsk .do .po .nib .woz .2mg)\n"
    "  -d1po -d1do -d1n     drive 1's image in ProDOS, DOS or nibble order (-d2... for drive 2)\n"
    "  -h1 FILE, -h2 FILE   a hard disk image as unit 1 or 2 of slot 7\n"
    "  -s1 FILE, -s2 FILE   a file behind serial card 1 or 2\n"
    "  -ro                  never write an image back\n"
    "  --sound              the speaker through /dev/dsp (OSS)\n"
    "  --dsp FILE           the speaker through another OSS device\n"
    "  --slot N=CARD        CARD (serial, clock, disk2, hdisk, mockingboard, mouse or\n"
    "                       none) into slot N, 1-7\n"
    "  --mockingboard       a Mockingboard in slot 4 (heard with --sound)\n"
    "  --mouse-card         a mouse card in slot 5: the wheel points, action clicks\n"
    "  --help               this text\n"
    "ROM files are read from the working directory; missing ones come from the\n"
    "project's firmware beside the program. Buttons: the wheel picks a key, action\n"
    "types it, menu opens the media menu (disks, speed, reset, quit), play/pause\n"
    "pauses, fast forward and rewind change the group of keys. With a mouse card\n"
    "the wheel moves the pointer across (with action held: up and down) and action\n"
    "is the mouse button; the menu's WHEEL entry switches between keys and mouse.\n";

bool is_help_(const char *arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-help") == 0 ||
         std::strcmp(arg, "-?") == 0;
}

// The directory of the running program: /proc/self/exe where the system
// has it, else the directory argv[0] names.
std::string program_dir_(const char *argv0) {
  char buf[A2_PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv0 ? argv0 : "");
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The ROMs as every front end finds them (a2roms.h), from the working
// directory and then the firmware directory; what came from where is said
// on the standard error and, for a person holding the iPod, on the screen.
A2RomSet a2_roms_in_use;   // for a power cycle

void power_on_(const char *argv0) {
  const std::string fw = a2_firmware_dir ? a2_firmware_dir : program_dir_(argv0);
  const A2RomLookup roms = a2_find_roms("", fw);
  a2_roms_in_use = roms.set;
  a2_report_roms(roms, "", fw, "iipod", stderr);
  const A2RomSources src = a2_rom_sources(roms, " ");
  const A2PowerResult r = a2_boot_with_roms(roms.set, 1);
  if (!src.substituted.empty() && src.own > 0)
    a2_media_message_add(("ROMS FROM THE FIRMWARE BESIDE IIPOD: " + src.substituted).c_str());
  if (!src.missing.empty()) a2_media_message_add(("NO ROM FILE: " + src.missing).c_str());
  if (!r.ok() && r.rom >= 0) {
    const std::string line =
        std::string("CANNOT READ ") + A2_ROMS[r.rom].file + ": " + a2_rom_error_text(r.error);
    std::fprintf(stderr, "iipod: %s\n", line.c_str());
    a2_media_message_add(line.c_str());
  }
}

// --slot N=CARD, before power-on: the machine the start builds. A bad one
// is shown and leaves the slot as the default machine has it.
void slots_from_command_line_(int argc, char *const argv[]) {
  a2_machine = a2_machine_default();
  for (int i = 1; i < argc; i++) {
    const bool mb = std::strcmp(argv[i], A2_MOCKINGBOARD_OPTION) == 0;
    if (mb || std::strcmp(argv[i], A2_MOUSE_CARD_OPTION) == 0) {
      const char *why = "";
      if (!a2_machine_set(a2_machine, mb ? A2_SLOT_MOCKINGBOARD : A2_SLOT_MOUSE, mb ? "mockingboard" : "mouse", &why)) {
        const std::string line = std::string(argv[i]) + ": " + why;
        std::fprintf(stderr, "iipod: %s\n", line.c_str());
        a2_media_message_add(line.c_str());
      }
      continue;
    }
    if (std::strcmp(argv[i], A2_SLOT_OPTION) != 0 || i + 1 >= argc) continue;
    const char *v = argv[++i];
    const char *why = "takes N=CARD";
    const bool ok = v[0] >= '1' && v[0] <= '7' && v[1] == '=' && a2_machine_set(a2_machine, v[0] - '0', v + 2, &why);
    if (!ok) {
      const std::string line = std::string("--slot ") + v + ": " + why;
      std::fprintf(stderr, "iipod: %s\n", line.c_str());
      a2_media_message_add(line.c_str());
    }
  }
  // A card put where the clock card was moves the clock to a free slot, as
  // the other front ends' options do, so ProDOS still finds it.
  const A2MachineDesc def = a2_machine_default();
  int clock_out = 0;
  for (int s = 1; s < A2_SLOT_COUNT; s++)
    if (def.slot[s] != nullptr && a2_machine.slot[s] != nullptr && def.slot[s] != a2_machine.slot[s] &&
        std::strcmp(def.slot[s]->name, "clock") == 0)
      clock_out = s;
  const std::string note = a2_machine_keep_clock(a2_machine, clock_out);
  if (!note.empty()) {
    std::fprintf(stderr, "iipod: %s\n", note.c_str());
    a2_media_message_add(note.c_str());
  }
}

}  // namespace

const char *a2_firmware_dir;

void a2_iipod_power_cycle(void) {
  a2_boot_with_roms(a2_roms_in_use, 0);
  a2_frame_invalidate();
}

// The disk and serial options are the shared ones (a2media.h), applied as
// each is met; a file that cannot be used leaves its drive, unit or card as
// it was, and the reason is shown until the first key (and printed).
void a2_command_line(int argc, char *const argv[]) {
  for (int i = 1; i < argc; i++) {
    // A value is compared with the options in its own turn as well.
    const char *value = i < argc - 1 ? argv[i + 1] : nullptr;
    if (std::strcmp(argv[i], A2_READ_ONLY_OPTION) == 0) {
      a2_read_only = 1;
      continue;
    }
    const bool sound = std::strcmp(argv[i], A2_SOUND_OPTION) == 0;
    if (sound || (std::strcmp(argv[i], A2_DSP_OPTION) == 0 && value)) {
      const char *device = sound ? A2_SOUND_DEVICE : value;
      std::string err;
      if (!a2_sound_open(device, err)) {
        const std::string line = std::string("NO SOUND: ") + device + ": " + err;
        std::fprintf(stderr, "iipod: %s\n", line.c_str());
        a2_media_message_add(line.c_str());
      }
      continue;
    }
    if (std::strcmp(argv[i], A2_SLOT_OPTION) == 0) {  // taken before power-on
      i++;
      continue;
    }
    if (std::strcmp(argv[i], A2_MOCKINGBOARD_OPTION) == 0 || std::strcmp(argv[i], A2_MOUSE_CARD_OPTION) == 0)
      continue;
    A2MediaOption m;
    if (!a2_media_option(argv[i], m)) continue;
    if (m.kind != A2MediaOption::order) {
      if (!value) continue;
      m.file = value;
    }
    std::string err;
    if (!a2_media_apply(m, true, err)) {
      std::fprintf(stderr, "iipod: %s\n", err.c_str());
      a2_media_message_add(err.c_str());
    }
  }
}

void a2_start_state(void) {
  a2_emulating = 1;
  a2_selected_palette = 0;
  a2_keyboard_orientation = 0;
  a2_keyboard_pos = 0;
  a2_kbd_start();
  a2_rew_key = A2_DEFAULT_REW_KEY;
  a2_menu_key = A2_DEFAULT_MENU_KEY;
  a2_play_key = A2_DEFAULT_PLAY_KEY;
  a2_ff_key = A2_DEFAULT_FF_KEY;
  a2_wl_key = A2_DEFAULT_WL_KEY;
  a2_wr_key = A2_DEFAULT_WR_KEY;
  a2_act_key = A2_DEFAULT_ACT_KEY;
  a2_pointer_start();
}

int a2_event_handler(GR_EVENT *e) {
  switch (e->type) {
    case GR_EVENT_TYPE_EXPOSURE:
    case GR_EVENT_TYPE_TIMER:
      if (a2_menu_open) a2_menu_draw();
      else if (a2_emulating) a2_do_draw();
      return 0;
    case GR_EVENT_TYPE_BUTTON_DOWN:
      a2_pb_down(0);
      return 1;
    case GR_EVENT_TYPE_BUTTON_UP:
      a2_pb_up(0);
      return 1;
    case GR_EVENT_TYPE_MOUSE_POSITION:
      // The pointer across the display sweeps paddles 0 and 1 over 0-255.
      A2_PDL0_VALUE = static_cast<int>(int64_t{e->mouse.x} * A2_PDL_FULL / (A2_LCD_WIDTH - 1));
      A2_PDL1_VALUE = static_cast<int>(int64_t{e->mouse.y} * A2_PDL_FULL / (A2_LCD_HEIGHT - 1));
      return 1;
    case GR_EVENT_TYPE_KEY_DOWN:
      if (!a2_emulating) return 1;
      if (e->keystroke.ch == NX_KEY_MENU_HELD) {   // a long press of menu
        if (!a2_menu_open) a2_menu_show();
        return 0;
      }
      if (e->keystroke.ch >= 256) return 0;
      if (a2_menu_open) {
        a2_menu_input(static_cast<int>(e->keystroke.ch));
        return 0;
      }
      a2_media_clear_message();   // a message stays until the next key
      if (a2_pointer_key(static_cast<int>(e->keystroke.ch), true)) {
        a2_draw_keyboard(a2_wid, a2_gc);
        return 0;
      }
      a2_ipl_keypress(static_cast<unsigned char>(e->keystroke.ch));
      return 0;
    case GR_EVENT_TYPE_KEY_UP:
      // Only the pointer's button cares when a button goes up.
      if (!a2_emulating || a2_menu_open || !a2_pointer_key(static_cast<int>(e->keystroke.ch), false)) return 1;
      a2_draw_keyboard(a2_wid, a2_gc);
      return 0;
    default:
      return 1;
  }
}

long a2_frame_insns;

int a2_iipod_start(int argc, char *const argv[]) {
  for (int i = 1; i < argc; i++)
    if (is_help_(argv[i])) {
      std::fputs(A2_USAGE, stdout);
      std::fflush(stdout);
      return A2_START_DONE;
    }
  if (GrOpen() < 0) {
    std::fputs("Could not enter graphics mode.", stdout);
    std::fflush(stdout);
    return A2_START_NO_DISPLAY;
  }
  a2_read_only = 0;
  a2_menu_open = 0;
  a2_media_start();
  a2_browse_forget();
  a2_sound_close();
  slots_from_command_line_(argc, argv);
  power_on_(argc > 0 ? argv[0] : nullptr);
  nx_window_closed = a2_media_leave;   // closing the desktop window quits too
  a2_command_line(argc, argv);
  a2_start_state();
  a2_wid = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT, 0, A2_BLACK,
                       A2_BLACK);
  a2_bufwid = GrNewPixmap(A2_LCD_WIDTH, A2_LCD_HEIGHT, nullptr);
  a2_gc = GrNewGC();
  GrSelectEvents(a2_wid, A2_EVENT_MASK);
  GrMapWindow(a2_wid);
  a2_do_draw();
  a2_frame_insns = 0;
  a2_paused = 0;
  a2_speed = A2_SPEED_1X;
  a2_zoom = A2_ZOOM_AUTO;
  a2_zoom_left = 0;
  a2_pace_restart();
  return A2_START_RUN;
}

namespace {

// The counter wraps; differences are taken modulo 2^32.
int32_t since_(int32_t from) {
  return static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) - static_cast<uint32_t>(from));
}

// One slice, in the core's run loop: instructions until A2_SLICE_CYCLES have
// passed, A2_SLICE_INSNS have run, or the clock is more than a frame past
// vbl. The loop needs none of its hooks: events are taken between slices.
// With sound at 1x the speaker's toggles are reported to it.
bool sounding_(void) { return a2_sound_on() && a2_speed == A2_SPEED_1X; }

void run_slice_(int32_t vbl, int32_t frame) {
  static const A2RunHooks no_hooks;
  static const A2RunHooks sound_hooks = [] {
    A2RunHooks h;
    h.speaker = a2_sound_toggle;
    return h;
  }();
  int32_t stop = frame + 1 - since_(vbl);
  if (stop > A2_SLICE_CYCLES) stop = A2_SLICE_CYCLES;
  if (stop <= 0) return;
  a2_frame_insns +=
      a2_run(static_cast<uint32_t>(stop), A2_SLICE_INSNS, sounding_() ? sound_hooks : no_hooks)
          .instructions;
}

bool running_(void) { return a2_emulating && !a2_menu_open && !a2_paused; }

void take_(GR_EVENT &e) {
  if (e.type != GR_EVENT_TYPE_NONE && e.type != GR_EVENT_TYPE_TIMEOUT) a2_event_handler(&e);
}

// Whether a floppy drive was worked since the last look: its register
// accesses counted on.
uint32_t a2_floppy_seen[2];
bool floppy_busy_(void) {
  bool busy = false;
  for (int d = 0; d < 2; d++) {
    uint32_t a = a2_drive_activity(A2_UNIT_FLOPPY1 + d);
    busy = busy || a != a2_floppy_seen[d];
    a2_floppy_seen[d] = a;
  }
  return busy;
}

void end_frame_(int32_t *vbl, bool ran) {
  const int32_t cycles = since_(*vbl);
  *vbl = A2_CLOCK;
  a2_frame_insns = 0;
  const A2PaceStep step = ran ? a2_pace_frame(cycles, floppy_busy_()) : A2PaceStep{0, true};
  if (a2_sound_on()) {
    if (ran && sounding_()) a2_sound_frame();
    else a2_sound_resync();
  }
  a2_media_tick();
  if (!a2_menu_open && step.draw) a2_do_frame();
  a2_media_poll();
  // Under a millisecond ahead: the anchor takes it into the next frame.
  if (step.wait_us >= 1000) {
    GR_EVENT e;
    GrGetNextEventTimeout(&e, static_cast<GR_TIMEOUT>(step.wait_us / 1000));
    take_(e);
  }
}

unsigned a2_idle_serial;   // the message the idle loop showed last

}  // namespace

int a2_paused;

void a2_iipod_loop(int32_t *vbl, long passes) {
  GR_EVENT e;
  for (long n = 0; passes < 0 || n < passes; n++) {
    const bool ran = running_();
    if (ran) {
      GrCheckNextEvent(&e);
    } else {
      // Nothing runs: sleep until a button, looking at the drives now and
      // then; the pacer starts over once the machine runs again.
      GrGetNextEventTimeout(&e, A2_IDLE_WAIT_MS);
      a2_pace_restart();
      if (a2_sound_on()) a2_sound_resync();
      a2_media_poll();
      // No frames come: a message that changed or moved is shown here.
      a2_media_tick();
      if (a2_message_serial != a2_idle_serial) {
        a2_idle_serial = a2_message_serial;
        if (a2_menu_open) a2_menu_draw();
        else a2_draw_keyboard(a2_wid, a2_gc);
      }
      a2_menu_tick();
    }
    take_(e);
    const int32_t frame = a2_pace_frame_cycles();
    if (running_()) {
      if (a2_kbd_pending) a2_kbd_feed();   // the next key of a word
      run_slice_(*vbl, frame);
    }
    if (since_(*vbl) > frame || a2_frame_insns >= A2_FRAME_INSNS) end_frame_(vbl, ran);
  }
}
