// a2run.cpp - the headless front end: runs the emulated IIe for a budget of
// cycles with no window, for scripts, tests and continuous integration.
//
// Takes the iPod front end's disk and serial options with the same meanings
// and in the same order of effect (an order option acts on a drive's image
// only after that drive's load), and adds: a ROM directory, a cycle budget,
// a text to wait for on the text screen, keys to type into the keyboard
// latch, and at the end the text screen, a PNG of the full screen, the
// memory and soft-switch dumps and a safe write-back of changed images. A
// trace writes one dump line per instruction.
//
// Unlike the iPod front end it reports problems: an unreadable image or ROM,
// an unknown option or a missing value give one line on standard error and
// status 2; a text waited for and not seen gives status 1.
//
// A --mouse script moves the mouse card's pointer and button at given
// cycles of the run.
//
// Leaves out: wall-clock pacing, sound, paddles and push buttons.
//
// Driven by main alone: the machine steps through a2_cycle; while keys are
// being typed or a trace is written it steps through the same executor with
// a bus that also watches the keyboard reads and leaves the I/O page alone
// for the trace's own reads.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "65c02.h"
#include "65c02_core.h"
#include "a2colors.h"
#include "a2disk.h"
#include "a2drives.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2image.h"
#include "a2iou.h"
#include "a2keys.h"
#include "a2main.h"
#include "a2media.h"
#include "a2mmu.h"
#include "a2mouse.h"
#include "a2options.h"
#include "a2png.h"
#include "a2render.h"
#include "a2roms.h"
#include "a2state.h"
#include "a2textscreen.h"
#include "a2vars.h"
#include "a2video.h"
#include "a2machine.h"

#ifndef A2_ROM_DIR
#define A2_ROM_DIR "."
#endif

namespace {

constexpr uint64_t DEFAULT_CYCLES = 100000000;
constexpr uint32_t UNTIL_INTERVAL = 10000;  // cycles between looks at the screen
constexpr uint32_t TYPE_INTERVAL = 64;      // cycles between looks at the key feed
constexpr uint64_t RUN_CHUNK = 1u << 30;    // cycles of one call of the run loop

constexpr int EXIT_OK = 0;
constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_USAGE = 2;

enum OwnId { CYCLES, UNTIL, TRACE, TRACE_JUMPS, SCREEN, PNG, DUMP_MEMORY, DUMP_SWITCHES, SAVE, LOAD_STATE, SAVE_STATE,
             MOUSE };

// a2run's own options; the disk, --rom-dir, --type, --palette and --help
// options are every front end's (a2options.h).
constexpr A2Option OWN[] = {
    {nullptr, nullptr, "Running:", -1},
    {"--cycles", "N", "run at most N processor cycles and at most N instructions", CYCLES},
    {"--mouse", "X,Y,B@C", "at cycle C of the run put the mouse card's pointer at X,Y, button B (0 up, 1 down); repeatable", MOUSE},
    {nullptr, nullptr, "                         (default 100000000)", -1},
    {"--until", "TEXT", "stop as soon as TEXT shows on the text screen; status 1", UNTIL},
    {nullptr, nullptr, "                         when it has not shown by the end of the budget", -1},
    {"--trace", "FILE", "write a trace line for every instruction", TRACE},
    {"--trace-jumps", nullptr, "with --trace: only jumps and calls", TRACE_JUMPS},
    {"--load-state", "FILE", "start from the machine saved in FILE (after the disk options;", LOAD_STATE},
    {nullptr, nullptr, "                         its images must be where and as they were)", -1},
    {nullptr, nullptr, "At the end:", -1},
    {"--screen", nullptr, "print the text screen, 24 lines of 40 or 80 characters", SCREEN},
    {"--png", "FILE", "write the screen as a 560 x 384 PNG (in the --palette colours)", PNG},
    {"--dump-memory", "FILE", "write the memory arrays", DUMP_MEMORY},
    {"--dump-switches", "FILE", "write the soft switches", DUMP_SWITCHES},
    {"--save", nullptr, "write changed floppy and hard disk images back", SAVE},
    {"--save-state", "FILE", "save the whole machine in FILE (after --save: a state names", SAVE_STATE},
    {nullptr, nullptr, "                         its images by path and content, it does not hold them)", -1},
    {nullptr, nullptr,
     "Outputs go through a temporary file and a rename, so a failure leaves what\n"
     "was there; a device or a pipe is written directly and never removed.\n\n"
     "Exit status: 0 done, 1 --until text not seen, 2 a problem with the options,\n"
     "an image, a ROM or an output file.",
     -1},
};

[[noreturn]] void fail_(const char *fmt, ...) {
    std::fputs("a2run: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::exit(EXIT_USAGE);
}

struct Options {
    A2CommonOptions common;  // disks (applied after start-up, in order), ROMs, keys, palette
    uint64_t cycles = DEFAULT_CYCLES;
    bool has_until = false;
    std::string until;
    bool screen = false;
    std::string png;
    std::string trace;
    bool trace_jumps = false;
    std::string dump_memory;
    std::string dump_switches;
    bool save = false;
    std::string load_state;
    std::string save_state;
    // --mouse: the pointer's script, in the order of the cycles.
    struct MouseAt {
        uint64_t cycle;
        int x, y;
        bool button;
    };
    std::vector<MouseAt> mouse;
};

// "X,Y,B@C": X and Y from -32768 to 32767, B 0 or 1, C a cycle count.
bool mouse_event_(const char *value, Options::MouseAt &out) {
    long x = 0, y = 0, b = 0;
    unsigned long long c = 0;
    int used = 0;
    if (std::sscanf(value, "%ld,%ld,%ld@%llu%n", &x, &y, &b, &c, &used) != 4 || value[used] != '\0') return false;
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767 || (b != 0 && b != 1) || value[0] == ' ') return false;
    out = {c, static_cast<int>(x), static_cast<int>(y), b == 1};
    return true;
}

bool own_option_(void *ctx, int id, const char *value, std::string &err) {
    Options &o = *static_cast<Options *>(ctx);
    switch (id) {
    case CYCLES: {
        unsigned long long n = 0;
        if (!a2_option_number(value, 0, UINT64_MAX, n)) {
            err = std::string("--cycles needs a number, not '") + value + "'";
            return false;
        }
        o.cycles = n;
        break;
    }
    case UNTIL:
        o.until = value;
        o.has_until = true;
        break;
    case TRACE: o.trace = value; break;
    case TRACE_JUMPS: o.trace_jumps = true; break;
    case SCREEN: o.screen = true; break;
    case PNG: o.png = value; break;
    case DUMP_MEMORY: o.dump_memory = value; break;
    case DUMP_SWITCHES: o.dump_switches = value; break;
    case SAVE: o.save = true; break;
    case LOAD_STATE: o.load_state = value; break;
    case SAVE_STATE: o.save_state = value; break;
    case MOUSE: {
        Options::MouseAt m{};
        if (!mouse_event_(value, m)) {
            err = std::string("--mouse needs X,Y,BUTTON@CYCLE (button 0 or 1), not '") + value + "'";
            return false;
        }
        if (!o.mouse.empty() && m.cycle < o.mouse.back().cycle) {
            err = std::string("--mouse: the cycles must not go back, '") + value + "' does";
            return false;
        }
        o.mouse.push_back(m);
        break;
    }
    default: break;
    }
    return true;
}

Options parse_(int argc, char **argv) {
    Options o;
    std::string err;
    if (!a2_parse_options(argc, argv, OWN, sizeof OWN / sizeof OWN[0], own_option_, &o, o.common, err))
        fail_("%s", err.c_str());
    if (o.common.help) {
        std::fputs(a2_options_usage("a2run", "Runs the emulated Apple IIe without a window.", OWN,
                                    sizeof OWN / sizeof OWN[0])
                       .c_str(),
                   stdout);
        std::exit(EXIT_OK);
    }
    for (const std::string &note : o.common.notes) std::fprintf(stderr, "a2run: %s\n", note.c_str());
    if (o.trace_jumps && o.trace.empty()) fail_("--trace-jumps needs --trace FILE");
    if (o.has_until && o.until.empty()) fail_("--until needs a non-empty text");
    return o;
}

std::string shown_(const std::string &name) { return a2_file_shown(name.c_str()); }

// An output must be writable before the run starts, not after it; the check
// creates nothing.
void check_writable_(const char *opt, const std::string &path) {
    if (path.empty()) return;
    if (!a2_file_check_output(path.c_str()))
        fail_("%s: cannot write '%s': %s", opt, shown_(path).c_str(), a2_file_reason(a2_file_last()).c_str());
}

// The ROMs as every front end finds them (a2roms.h); without the system
// ROM there is no machine to run.
void start_machine_(const Options &o) {
    const A2RomLookup roms = a2_find_roms(o.common.rom_dir, A2_ROM_DIR);
    if (roms.bad_dir) fail_("--rom-dir: '%s' is not a directory", shown_(o.common.rom_dir).c_str());
    if (roms.missing_required >= 0) {
        const std::string dir = o.common.rom_dir.empty() ? "." : o.common.rom_dir;
        fail_("cannot read ROM file '%s/%s' (nor in %s)%s", dir.c_str(), A2_ROMS[roms.missing_required].file,
               A2_ROM_DIR, o.common.rom_dir.empty() ? " (use --rom-dir DIR)" : "");
    }
    a2_report_roms(roms, o.common.rom_dir, A2_ROM_DIR, "a2run", stderr);
    const A2PowerResult r = a2_boot_with_roms(roms.set, 1);
    if (!r.ok())
        fail_("cannot read ROM file '%s': %s%s%s", shown_(roms.set.path[r.rom]).c_str(), a2_rom_error_text(r.error),
               r.sys_errno ? ": " : "", r.sys_errno ? std::strerror(r.sys_errno) : "");
}

// The shared media-apply step; a2run stops at the first that fails. It
// writes nothing back unless asked, so a replaced image is not saved.
void apply_disks_(const Options &o) {
    std::string err;
    for (const A2MediaOption &d : o.common.media)
        if (!a2_media_apply(d, true, err)) fail_("%s", err.c_str());
}

// ---------------------------------------------------------------------------
// Stepping

bool key_seen = false;  // the program has read the latch while a key waited

// Feeds typed keys: the next one goes in once the program has read and
// cleared the last; one cleared unread (the firmware clears the latch at
// start-up) is put back.
struct Typist {
    A2KeyFeed feed;

    explicit Typist(const std::string &keys) { feed.set(keys); }
    bool busy() const { return feed.busy(); }
    void step() {
        const int k = feed.next(A2_KEYBOARD, key_seen);
        if (k < 0) return;
        a2_key_down(static_cast<char>(k));
        key_seen = false;
    }
};

// The displayed text page as 24 lines of plain characters.
std::vector<std::string> screen_lines_() { return a2_text_screen_lines(a2_video_split_page()); }

bool screen_shows_(const std::string &text) {
    for (const std::string &l : screen_lines_())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The trace reads through the debug read: no switch, latch or slot moves.
void trace_line_(FILE *fp, bool jumps) {
    if (jumps) c02_dumpjump(fp, a2_mmu_safe_read);
    else c02_dump(fp, a2_mmu_safe_read);
}

// What the run loop's hooks share.
struct Run {
    const Options &o;
    FILE *trace;
    Typist typist;
    A2RunHooks hooks;
    uint32_t looked;  // A2_CLOCK at the last look at the screen
    bool found = false;
};

void on_key_read_(void *) { key_seen = true; }

bool on_step_(void *ctx) {
    const Run &r = *static_cast<Run *>(ctx);
    trace_line_(r.trace, r.o.trace_jumps);
    return false;
}

// Between batches: the next typed key, and a look at the screen every
// UNTIL_INTERVAL cycles.
bool on_check_(void *ctx) {
    Run &r = *static_cast<Run *>(ctx);
    if (r.typist.busy()) r.typist.step();
    if (!r.typist.busy()) r.hooks.check_cycles = r.o.has_until ? UNTIL_INTERVAL : 0;
    const uint32_t now = static_cast<uint32_t>(A2_CLOCK);
    if (r.o.has_until && now - r.looked >= UNTIL_INTERVAL) {
        r.looked = now;
        r.found = screen_shows_(r.o.until);
    }
    return r.found;
}

// Runs the budget; true when the awaited text showed.
bool run_(const Options &o, FILE *trace) {
    Run r{o, trace, Typist(o.common.keys), {}, static_cast<uint32_t>(A2_CLOCK)};
    r.hooks.ctx = &r;
    r.hooks.key_read = on_key_read_;
    if (trace) r.hooks.step = on_step_;
    if (r.typist.busy() || o.has_until) r.hooks.stop = on_check_;
    // While keys are typed the feed is looked at every few cycles.
    r.hooks.check_cycles = r.typist.busy() ? TYPE_INTERVAL : (o.has_until ? UNTIL_INTERVAL : 0);
    if (r.typist.busy()) r.typist.step();
    // Bound by instructions too, as the option says. The run stops at each
    // --mouse cycle to move the pointer.
    uint64_t ran = 0, steps = 0;
    size_t mouse_next = 0;
    while (ran < o.cycles && steps < o.cycles) {
        while (mouse_next < o.mouse.size() && o.mouse[mouse_next].cycle <= ran) {
            const Options::MouseAt &m = o.mouse[mouse_next++];
            a2_mouse_host_place(m.x, m.y);
            a2_mouse_host_button(m.button);
        }
        uint64_t left = o.cycles - ran;
        const uint64_t left_steps = o.cycles - steps;
        if (mouse_next < o.mouse.size() && o.mouse[mouse_next].cycle - ran < left) left = o.mouse[mouse_next].cycle - ran;
        const A2RunResult res = a2_run(static_cast<uint32_t>(left < RUN_CHUNK ? left : RUN_CHUNK),
                                       static_cast<uint32_t>(left_steps < RUN_CHUNK ? left_steps : RUN_CHUNK), r.hooks);
        ran += res.cycles;
        steps += res.instructions;
        if (r.found) return true;
    }
    return o.has_until && screen_shows_(o.until);
}

// ---------------------------------------------------------------------------
// At the end

bool write_png_(const std::string &path, int palette) {
    std::vector<uint8_t> rgba(A2_RENDER_BYTES);
    a2_render_screen(rgba.data(), palette, a2_render_flash_phase(A2_CLOCK));
    const A2PngResult r = a2_png_write(path.c_str(), rgba.data(), 1, A2PngPixels::rgba, A2PngFile::replace);
    if (!r.ok()) {
        std::fprintf(stderr, "a2run: --png: cannot write '%s': %s\n", shown_(path).c_str(), r.why.c_str());
        return false;
    }
    return true;
}

bool save_images_() {
    bool ok = true;
    for (int unit = 0; unit < A2_UNITS; unit++) {
        a2_image_set_error("");
        const A2DriveResult r = a2_drive_save(unit);
        if (r.ok()) continue;
        // A disk its image cannot hold says so itself; else the file layer.
        const std::string why = r.file.ok() && *a2_image_error() ? a2_image_error() : a2_file_reason(r.file);
        std::fprintf(stderr, "a2run: --save: cannot write %s '%s': %s; not saved\n",
                     a2_unit_is_floppy(unit) ? "floppy image" : "hard disk image", shown_(a2_drive_path(unit)).c_str(),
                     why.c_str());
        ok = false;
    }
    return ok;
}

// A dump through the file layer, reported when it fails.
bool dump_(const char *opt, const std::string &path, bool (*dump)(const char *)) {
    if (dump(path.c_str())) return true;
    std::fprintf(stderr, "a2run: %s: cannot write '%s': %s\n", opt, shown_(path).c_str(),
                 a2_file_reason(a2_file_last()).c_str());
    return false;
}

} // namespace

int main(int argc, char **argv) {
    const Options o = parse_(argc, argv);
    start_machine_(o);
    apply_disks_(o);
    if (!o.load_state.empty() && !a2_state_load(o.load_state.c_str()))
        fail_("--load-state: %s", a2_state_error());
    // Outputs are checked once the inputs are known good, and before the run.
    check_writable_("--png", o.png);
    check_writable_("--dump-memory", o.dump_memory);
    check_writable_("--dump-switches", o.dump_switches);
    // The trace replaces its file only once it is written whole.
    A2OutFile trace;
    if (!o.trace.empty() && !trace.open(o.trace.c_str()))
        fail_("--trace: cannot write '%s': %s", shown_(o.trace).c_str(), a2_file_reason(a2_file_last()).c_str());

    const bool found = run_(o, trace.stream());
    int status = (o.has_until && !found) ? EXIT_NOT_FOUND : EXIT_OK;
    if (o.has_until && !found)
        std::fprintf(stderr, "a2run: '%s' not seen on the screen in %llu cycles\n", o.until.c_str(),
                     static_cast<unsigned long long>(o.cycles));

    if (trace.stream() && !trace.commit()) {
        std::fprintf(stderr, "a2run: --trace: cannot write '%s': %s\n", shown_(o.trace).c_str(),
                     a2_file_reason(a2_file_last()).c_str());
        status = EXIT_USAGE;
    }
    if (o.screen)
        for (const std::string &l : screen_lines_()) std::printf("%s\n", l.c_str());
    if (!o.png.empty() && !write_png_(o.png, o.common.palette)) status = EXIT_USAGE;
    if (!o.dump_memory.empty() && !dump_("--dump-memory", o.dump_memory, a2_dump_memory)) status = EXIT_USAGE;
    if (!o.dump_switches.empty() && !dump_("--dump-switches", o.dump_switches, a2_dump_switches))
        status = EXIT_USAGE;
    if (o.save && !save_images_()) status = EXIT_USAGE;
    if (!o.save_state.empty() && !a2_state_save(o.save_state.c_str())) {
        std::fprintf(stderr, "a2run: --save-state: %s\n", a2_state_error());
        status = EXIT_USAGE;
    }
    for (int i = 0; i < 2; i++) a2_media_close_serial(i);
    std::fflush(stdout);
    return status;
}
