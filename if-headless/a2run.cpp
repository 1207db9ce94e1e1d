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
#include "a2png.h"
#include "a2render.h"
#include "a2roms.h"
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

constexpr unsigned char KEY_WAITING = A2_KEY_STROBE;
constexpr uint16_t IO_PAGE = 0xC000;         // $C000-$C0FF: soft switches and card registers
constexpr uint16_t IO_PAGE_END = 0xC100;

const char USAGE[] =
    "usage: a2run [options]\n"
    "Runs the emulated Apple IIe without a window.\n"
    "\n"
    "Disks (applied in order, as on the iPod):\n"
    "  -d1 FILE, -d2 FILE     floppy image into drive 1 or 2 (order from the name:\n"
    "                         .po ProDOS, .nib nibbles, otherwise DOS)\n"
    "  -d1po -d2po            the drive's image is in ProDOS order\n"
    "  -d1do -d2do            the drive's image is in DOS order\n"
    "  -d1n  -d2n             the drive's image is a nibble image\n"
    "  -h1 FILE, -h2 FILE     hard disk image as unit 1 or 2 of slot 7\n"
    "  -s1 FILE, -s2 FILE     serial card 1 or 2 appends to and reads from FILE\n"
    "\n"
    "Running:\n"
    "  --rom-dir DIR          read the five ROM files from DIR (default: the working\n"
    "                         directory, then " A2_ROM_DIR ")\n"
    "  --cycles N             run at most N processor cycles (default 100000000)\n"
    "  --until TEXT           stop as soon as TEXT shows on the text screen; status 1\n"
    "                         when it has not shown by the end of the budget\n"
    "  --type TEXT            type TEXT, a key each time the program has read and\n"
    "                         cleared the last; escapes \\r \\n \\e \\t \\\\ \\xNN\n"
    "  --trace FILE           write a trace line for every instruction\n"
    "  --trace-jumps          with --trace: only jumps and calls\n"
    "\n"
    "At the end:\n"
    "  --screen               print the text screen, 24 lines of 40 or 80 characters\n"
    "  --png FILE             write the screen as a 560 x 384 PNG\n"
    "  --palette N            colours for --png: 0-3 colour, 4 white, 5 green, 6 amber\n"
    "  --dump-memory FILE     write the memory arrays\n"
    "  --dump-switches FILE   write the soft switches\n"
    "  --save                 write changed floppy and hard disk images back\n"
    "  --help                 show this text\n"
    "\n"
    "Exit status: 0 done, 1 --until text not seen, 2 a problem with the options,\n"
    "an image, a ROM or an output file.\n";

[[noreturn]] void __fail(const char *fmt, ...) {
    std::fputs("a2run: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::exit(EXIT_USAGE);
}

struct FileCloser {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct Options {
    std::vector<A2MediaOption> disks;  // applied after start-up, in order
    std::string rom_dir;
    uint64_t cycles = DEFAULT_CYCLES;
    bool has_until = false;
    std::string until;
    std::string keys;
    bool screen = false;
    std::string png;
    int palette = 0;
    std::string trace;
    bool trace_jumps = false;
    std::string dump_memory;
    std::string dump_switches;
    bool save = false;
};

uint64_t __parse_count(const char *opt, const char *s) {
    if (*s < '0' || *s > '9') __fail("%s needs a number, not '%s'", opt, s);
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, 10);
    if (*end != '\0' || errno == ERANGE) __fail("%s needs a number, not '%s'", opt, s);
    return v;
}

// Keys for --type, with the escapes resolved.
std::string __parse_keys(const char *s) {
    A2KeysDecoded d = a2_keys_decode(s, A2KeysEscapes::strict);
    switch (d.error) {
    case A2KeysError::none: break;
    case A2KeysError::hex: __fail("--type: \\x needs two hex digits in '%s'", s);
    case A2KeysError::trailing: __fail("--type: '\\' at the end of '%s'", s);
    case A2KeysError::unknown: __fail("--type: unknown escape '\\%c' in '%s'", d.escape, s);
    }
    return std::move(d.keys);
}

Options __parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) __fail("option %s needs a value", a.c_str());
            return argv[++i];
        };
        A2MediaOption m;
        if (a2_media_option(argv[i], m)) {
            if (m.kind != A2MediaOption::order) m.file = value();
            o.disks.push_back(std::move(m));
            continue;
        }
        if (a == "--help" || a == "-help" || a == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(EXIT_OK);
        } else if (a == "--rom-dir") {
            o.rom_dir = value();
        } else if (a == "--cycles") {
            o.cycles = __parse_count("--cycles", value());
        } else if (a == "--until") {
            o.until = value();
            o.has_until = true;
        } else if (a == "--type") {
            o.keys += __parse_keys(value());
        } else if (a == "--screen") {
            o.screen = true;
        } else if (a == "--png") {
            o.png = value();
        } else if (a == "--palette") {
            const uint64_t p = __parse_count("--palette", value());
            if (p >= static_cast<uint64_t>(A2_PALETTE_COUNT)) __fail("--palette takes 0 to %d", A2_PALETTE_COUNT - 1);
            o.palette = static_cast<int>(p);
        } else if (a == "--trace") {
            o.trace = value();
        } else if (a == "--trace-jumps") {
            o.trace_jumps = true;
        } else if (a == "--dump-memory") {
            o.dump_memory = value();
        } else if (a == "--dump-switches") {
            o.dump_switches = value();
        } else if (a == "--save") {
            o.save = true;
        } else {
            __fail("unknown option '%s' (try --help)", a.c_str());
        }
    }
    if (o.trace_jumps && o.trace.empty()) __fail("--trace-jumps needs --trace FILE");
    if (o.has_until && o.until.empty()) __fail("--until needs a non-empty text");
    return o;
}

bool __readable(const std::string &path, std::string *why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = "is a directory";
        return false;
    }
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

bool __roms_in(const std::string &dir, std::string *missing, std::string *why) {
    for (const A2RomInfo &rom : A2_ROMS) {
        const std::string p = dir + "/" + rom.file;
        if (!__readable(p, why)) {
            *missing = p;
            return false;
        }
    }
    return true;
}

// An output file must be creatable before the run starts, not after it.
void __check_writable(const char *opt, const std::string &path) {
    if (path.empty()) return;
    File f(std::fopen(path.c_str(), "ab"));
    if (!f) __fail("%s: cannot write '%s': %s", opt, path.c_str(), std::strerror(errno));
}

// All five ROMs come from one directory: --rom-dir, else the working
// directory when it holds them all, else the build's.
void __start_machine(const Options &o) {
    std::string dir = o.rom_dir, missing, why;
    if (dir.empty()) dir = __roms_in(".", &missing, &why) ? "." : A2_ROM_DIR;
    if (!__roms_in(dir, &missing, &why))
        __fail("cannot read ROM file '%s': %s%s", missing.c_str(), why.c_str(),
               o.rom_dir.empty() ? " (use --rom-dir DIR)" : "");
    A2RomSet roms;
    for (int i = 0; i < A2_ROM_COUNT; i++) roms.path[i] = dir + "/" + A2_ROMS[i].file;
    const A2PowerResult r = a2_boot_with_roms(roms, 1);
    if (!r.ok())
        __fail("cannot read ROM file '%s': %s%s%s", roms.path[r.rom].c_str(), a2_rom_error_text(r.error),
               r.sys_errno ? ": " : "", r.sys_errno ? std::strerror(r.sys_errno) : "");
}

void __apply_disks(const Options &o) {
    for (const A2MediaOption &d : o.disks) {
        const char *f = d.file.c_str();
        std::string why;
        switch (d.kind) {
        case A2MediaOption::order:
            a2_media_set_layout(d);
            break;
        case A2MediaOption::floppy:
            if (!a2_path_fits(f)) __fail("-d%d: path too long (%d characters at most): '%s'", d.index + 1, A2_PATH_MAX - 1, f);
            if (!__readable(d.file, &why)) __fail("-d%d: cannot read floppy image '%s': %s", d.index + 1, f, why.c_str());
            if (!a2_drive_insert(A2_UNIT_FLOPPY1 + d.index, f).ok())
                __fail("-d%d: cannot load floppy image '%s'%s%s", d.index + 1, f, *a2_image_error() ? ": " : "", a2_image_error());
            break;
        case A2MediaOption::hard:
            if (!a2_path_fits(f)) __fail("-h%d: path too long (%d characters at most): '%s'", d.index + 1, A2_PATH_MAX - 1, f);
            if (!__readable(d.file, &why)) __fail("-h%d: cannot read hard disk image '%s': %s", d.index + 1, f, why.c_str());
            if (!a2_drive_insert(A2_UNIT_HARD1 + d.index, f).ok())
                __fail("-h%d: hard disk image '%s' is empty or cannot be loaded%s%s", d.index + 1, f, *a2_image_error() ? ": " : "", a2_image_error());
            break;
        case A2MediaOption::serial: {
            // A repeated option replaces the card's streams.
            const A2SerialOpen s = a2_media_open_serial(d.index, f);
            if (s.out_errno) __fail("-s%d: cannot open '%s': %s", d.index + 1, f, std::strerror(s.out_errno));
            if (s.in_errno) __fail("-s%d: cannot read '%s': %s", d.index + 1, f, std::strerror(s.in_errno));
            break;
        }
        }
    }
}

// ---------------------------------------------------------------------------
// Stepping

bool key_seen = false;  // the program has read the latch while a key waited

// The trace's own reads: the I/O page is not touched (a read there would
// flip switches or clear the latch) and shows as $00, and the slot the
// expansion ROM follows is put back afterwards.
uint8_t __trace_peek(uint16_t addr) {
    if (addr >= IO_PAGE && addr < IO_PAGE_END) return 0;
    return a2_mmu_peek(addr);
}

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
std::vector<std::string> __screen_lines() { return a2_text_screen_lines(a2_video_split_page()); }

bool __screen_shows(const std::string &text) {
    for (const std::string &l : __screen_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void __trace_line(FILE *fp, bool jumps) {
    const int ioselect = A2_IOSELECT;
    if (jumps) c02_dumpjump(fp, __trace_peek);
    else c02_dump(fp, __trace_peek);
    A2_IOSELECT = ioselect;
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

void __on_key_read(void *) { key_seen = true; }

void __on_step(void *ctx) {
    const Run &r = *static_cast<Run *>(ctx);
    __trace_line(r.trace, r.o.trace_jumps);
}

// Between batches: the next typed key, and a look at the screen every
// UNTIL_INTERVAL cycles.
bool __on_check(void *ctx) {
    Run &r = *static_cast<Run *>(ctx);
    if (r.typist.busy()) r.typist.step();
    if (!r.typist.busy()) r.hooks.check_cycles = r.o.has_until ? UNTIL_INTERVAL : 0;
    const uint32_t now = static_cast<uint32_t>(A2_CLOCK);
    if (r.o.has_until && now - r.looked >= UNTIL_INTERVAL) {
        r.looked = now;
        r.found = __screen_shows(r.o.until);
    }
    return r.found;
}

// Runs the budget; true when the awaited text showed.
bool __run(const Options &o, FILE *trace) {
    Run r{o, trace, Typist(o.keys), {}, static_cast<uint32_t>(A2_CLOCK)};
    r.hooks.ctx = &r;
    r.hooks.key_read = __on_key_read;
    if (trace) r.hooks.step = __on_step;
    if (r.typist.busy() || o.has_until) r.hooks.stop = __on_check;
    // While keys are typed the feed is looked at every few cycles.
    r.hooks.check_cycles = r.typist.busy() ? TYPE_INTERVAL : (o.has_until ? UNTIL_INTERVAL : 0);
    if (r.typist.busy()) r.typist.step();
    uint64_t ran = 0;
    while (ran < o.cycles) {
        const uint64_t left = o.cycles - ran;
        const A2RunResult res = a2_run(static_cast<uint32_t>(left < RUN_CHUNK ? left : RUN_CHUNK), 0, r.hooks);
        ran += res.cycles;
        if (r.found) return true;
    }
    return o.has_until && __screen_shows(o.until);
}

// ---------------------------------------------------------------------------
// At the end

bool __write_png(const std::string &path, int palette) {
    std::vector<uint8_t> rgba(A2_RENDER_BYTES);
    a2_render_screen(rgba.data(), palette, a2_render_flash_phase(A2_CLOCK));
    const A2PngResult r = a2_png_write(path.c_str(), rgba.data(), 1, A2PngPixels::rgba, A2PngFile::replace);
    if (!r.ok()) {
        std::fprintf(stderr, "a2run: --png: cannot write '%s': %s\n", path.c_str(), r.why.c_str());
        return false;
    }
    return true;
}

bool __save_images() {
    bool ok = true;
    for (int unit = 0; unit < A2_UNITS; unit++) {
        if (a2_drive_save(unit).ok()) continue;
        std::fprintf(stderr, "a2run: --save: cannot write %s image '%s'\n",
                     a2_unit_is_floppy(unit) ? "floppy" : "hard disk", a2_drive_path(unit));
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    const Options o = __parse(argc, argv);
    __start_machine(o);
    __apply_disks(o);
    // Outputs are checked once the inputs are known good, and before the run.
    __check_writable("--png", o.png);
    __check_writable("--dump-memory", o.dump_memory);
    __check_writable("--dump-switches", o.dump_switches);
    File trace;
    if (!o.trace.empty()) {
        trace.reset(std::fopen(o.trace.c_str(), "w"));
        if (!trace) __fail("--trace: cannot write '%s': %s", o.trace.c_str(), std::strerror(errno));
    }

    const bool found = __run(o, trace.get());
    int status = (o.has_until && !found) ? EXIT_NOT_FOUND : EXIT_OK;
    if (o.has_until && !found)
        std::fprintf(stderr, "a2run: '%s' not seen on the screen in %llu cycles\n", o.until.c_str(),
                     static_cast<unsigned long long>(o.cycles));

    if (trace && (std::fflush(trace.get()) != 0 || std::ferror(trace.get()))) {
        std::fprintf(stderr, "a2run: --trace: error writing '%s'\n", o.trace.c_str());
        status = EXIT_USAGE;
    }
    if (o.screen)
        for (const std::string &l : __screen_lines()) std::printf("%s\n", l.c_str());
    if (!o.png.empty() && !__write_png(o.png, o.palette)) status = EXIT_USAGE;
    if (!o.dump_memory.empty()) a2_dump_memory(o.dump_memory.c_str());
    if (!o.dump_switches.empty()) a2_dump_switches(o.dump_switches.c_str());
    if (o.save && !__save_images()) status = EXIT_USAGE;
    for (int i = 0; i < 2; i++) a2_media_close_serial(i);
    std::fflush(stdout);
    return status;
}
