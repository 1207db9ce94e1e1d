// a2web.cpp - the browser front end's machine side: the core, if-common and
// the desktop's display-free units (keys, paste, speaker) behind a few C
// calls the page makes.
//
// The page owns time: each animation frame it asks for the cycles the wall
// clock allows (or for a time budget at the fastest speed), then for the
// screen and the speaker's samples. Images live on the in-memory file
// system under /disks, ROM images under /rom; the page moves bytes in and
// out with FS.writeFile and FS.readFile.
//
// Save states go through the core's file on the in-memory file system;
// the page keeps the bytes in the browser's storage.
//
// Leaves out: the game port's paddles (no pointer mapping yet), the serial
// cards' streams (the cards are there, with nothing behind them), and the
// automatic saves of the other front ends: a disk's changes reach the
// user's machine only through the page's "save disk" download.
#include <emscripten/emscripten.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2colors.h"
#include "a2drivebay.h"
#include "a2drives.h"
#include "a2iou.h"
#include "a2machine.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2render.h"
#include "a2roms.h"
#include "a2state.h"
#include "a2textscreen.h"
#include "a2vars.h"
#include "a2video.h"
#include "a2woz.h"
#include "a2e_keys.h"
#include "a2e_paste.h"
#include "a2e_speaker.h"

namespace {

constexpr const char *ROM_DIR = "/rom";
constexpr uint32_t SLICE = A2_VIDEO_FRAME_CYCLES;
constexpr uint32_t PASTE_CHECK_CYCLES = 64;
constexpr int CODE_DELETE = 0x7F;
constexpr int AUDIO_FADE_DIV = 200;  // 5 ms to silence
constexpr int MIN_AUDIO_RATE = 8000;
constexpr int64_t MAX_OWED = A2_CPU_HZ / 5;  // a stalled tab does not catch up in a burst

// Commands the page carries out itself (numbers shared with a2web.js).
enum PageCommand {
    CMD_NONE = 0,
    CMD_HELP,
    CMD_POWER,
    CMD_RESET,
    CMD_PAUSE,
    CMD_EJECT1,
    CMD_EJECT2,
    CMD_REINSERT1,
    CMD_REINSERT2,
    CMD_SWAP,
    CMD_FULLSCREEN,
    CMD_FULL_SPEED,
    CMD_PALETTE,
    CMD_SCREENSHOT,
    CMD_PASTE,
    CMD_COPY,
    CMD_STATE_SLOT,
    CMD_STATE_SAVE,
    CMD_STATE_LOAD,
};

struct Web {
    A2RomSet roms;
    std::vector<uint8_t> frame = std::vector<uint8_t>(A2_RENDER_BYTES, 0);
    std::vector<uint8_t> shown = std::vector<uint8_t>(A2_RENDER_BYTES, 1);
    a2e::PasteQueue paste;
    bool key_taken = false;
    bool iie_caps = true;
    int64_t owed = 0;
    // Sound: made only once the page has an audio context.
    std::unique_ptr<a2e::SpeakerResampler> speaker;
    a2e::AudioPolicy policy{a2e::A2E_AUDIO_PREFILL, a2e::A2E_AUDIO_MAX_QUEUE};
    int audio_rate = 0;
    double audio_speed = 1.0;
    int last_speaker = 0;
    std::vector<int16_t> samples;
    std::vector<float> out;
    std::string message, text;
    bool changed[A2_UNITS] = {};  // written since loaded or last downloaded
};

Web &web() {
    static Web w;
    return w;
}

void speaker_hook(void *) {
    Web &w = web();
    const int s = a2_speaker_output();
    if (s == w.last_speaker) return;
    w.last_speaker = s;
    if (w.speaker && w.policy.on()) w.speaker->edge(static_cast<uint32_t>(A2_CLOCK), s);
}

void key_read_hook(void *) { web().key_taken = true; }

// The next pasted key goes in once the program has read the last one;
// pasted letters follow the IIe's Caps Lock, as typed ones do.
bool paste_hook(void *) {
    Web &w = web();
    if (w.paste.active() && (A2_KEYBOARD & A2_KEY_STROBE) == 0) {
        int k = w.paste.next(A2_KEYBOARD, w.key_taken);
        if (k >= ' ' && k < CODE_DELETE) k = a2e::translate_text(static_cast<uint32_t>(k), false, w.iie_caps);
        if (k >= 0) {
            a2_key_down(static_cast<char>(k));
            w.key_taken = false;
        }
    }
    return false;
}

uint32_t run_cycles(uint32_t cycles) {
    Web &w = web();
    A2RunHooks hooks;
    hooks.speaker = speaker_hook;
    if (w.paste.active()) {
        hooks.key_read = key_read_hook;
        hooks.stop = paste_hook;
        hooks.check_cycles = PASTE_CHECK_CYCLES;
    }
    // Every instruction takes at least a cycle: the count bounds the run too.
    const A2RunResult r = a2_run(cycles, cycles, hooks);
    for (int u = 0; u < A2_UNITS; u++)
        if (a2_drive_dirty(u)) w.changed[u] = true;
    return r.cycles;
}

int command_of(a2e::Command c, int drive2) {
    switch (c) {
    case a2e::Command::none: return CMD_NONE;
    case a2e::Command::help: return CMD_HELP;
    case a2e::Command::power_cycle: return CMD_POWER;
    case a2e::Command::reset: return CMD_RESET;
    case a2e::Command::pause: return CMD_PAUSE;
    case a2e::Command::eject: return drive2 ? CMD_EJECT2 : CMD_EJECT1;
    case a2e::Command::reinsert: return drive2 ? CMD_REINSERT2 : CMD_REINSERT1;
    case a2e::Command::swap: return CMD_SWAP;
    case a2e::Command::fullscreen: return CMD_FULLSCREEN;
    case a2e::Command::full_speed: return CMD_FULL_SPEED;
    case a2e::Command::palette: return CMD_PALETTE;
    case a2e::Command::screenshot: return CMD_SCREENSHOT;
    case a2e::Command::paste: return CMD_PASTE;
    case a2e::Command::copy: return CMD_COPY;
    case a2e::Command::state_slot: return CMD_STATE_SLOT;
    case a2e::Command::state_save: return CMD_STATE_SAVE;
    case a2e::Command::state_load: return CMD_STATE_LOAD;
    }
    return CMD_NONE;
}

}  // namespace

extern "C" {

// Powers the machine on with the ROM images the page put into /rom; 0 when
// the system ROM was there, else 1 with the reason in a2web_message().
EMSCRIPTEN_KEEPALIVE int a2web_start(void) {
    Web &w = web();
    const A2RomLookup l = a2_find_roms(ROM_DIR, "");
    w.roms = l.set;
    const A2PowerResult r = a2_boot_with_roms(w.roms, 1);
    if (!r.ok()) {
        w.message = std::string("cannot start: ") + (r.rom >= 0 ? A2_ROMS[r.rom].file : "ROM") + " " +
                    a2_rom_error_text(r.error);
        return 1;
    }
    return 0;
}

// Runs the cycles the wall clock allows now (fractions carried over);
// returns the cycles run.
EMSCRIPTEN_KEEPALIVE uint32_t a2web_run(double cycles) {
    Web &w = web();
    // Whatever the page hands over (a NaN, a huge lag) stays in range.
    if (!(cycles > 0)) cycles = 0;
    if (cycles > MAX_OWED) cycles = MAX_OWED;
    w.owed += static_cast<int64_t>(cycles);
    if (w.owed > MAX_OWED) w.owed = MAX_OWED;
    if (w.owed <= 0) return 0;
    const uint32_t ran = run_cycles(static_cast<uint32_t>(w.owed));
    w.owed -= ran;
    return ran;
}

// Runs frame-long slices until ms of wall time have passed: the fastest
// speed, and the benchmark. Returns the cycles run.
EMSCRIPTEN_KEEPALIVE double a2web_run_for(double ms) {
    web().owed = 0;
    const double end = emscripten_get_now() + ms;
    double total = 0;
    do total += run_cycles(SLICE);
    while (emscripten_get_now() < end);
    return total;
}

// Renders the screen; the address of its 560 x 384 RGBA pixels, or 0 when
// they are the same as last time.
EMSCRIPTEN_KEEPALIVE uint8_t *a2web_render(int palette) {
    Web &w = web();
    a2_render_screen(w.frame.data(), palette, a2_render_flash_phase(A2_CLOCK));
    if (w.frame == w.shown) return nullptr;
    w.frame.swap(w.shown);
    return w.shown.data();
}

// The last rendered pixels, whether or not they changed.
EMSCRIPTEN_KEEPALIVE uint8_t *a2web_pixels(void) { return web().shown.data(); }

// A key the page's table turned into the desktop's key numbers (a2e_keys.h):
// the IIe code goes into the latch and CMD_NONE comes back, or the
// emulator's command for the page to carry out; -1 when the key does
// nothing (a printable key: its text arrives through a2web_text).
EMSCRIPTEN_KEEPALIVE int a2web_key(int key, int ctrl, int shift) {
    a2e::KeyMods mods;
    mods.ctrl = ctrl != 0;
    mods.shift = shift != 0;
    const a2e::KeyAction a = a2e::translate_key(key, mods);
    if (a.command != a2e::Command::none) return command_of(a.command, a.drive2);
    if (a.code < 0) return -1;
    a2_key_down(static_cast<char>(a.code));
    return CMD_NONE;
}

// A typed character; host_caps: the host's Caps Lock is on. 1 when the IIe
// has the key.
EMSCRIPTEN_KEEPALIVE int a2web_text(int codepoint, int host_caps) {
    const int c = a2e::translate_text(static_cast<uint32_t>(codepoint), host_caps != 0, web().iie_caps);
    if (c < 0) return 0;
    a2_key_down(static_cast<char>(c));
    return 1;
}

// Ctrl+V typed without text to paste.
EMSCRIPTEN_KEEPALIVE void a2web_code(int code) {
    if (code >= 0 && code < 0x80) a2_key_down(static_cast<char>(code));
}

EMSCRIPTEN_KEEPALIVE int a2web_toggle_caps(void) {
    web().iie_caps = !web().iie_caps;
    return web().iie_caps;
}

// Open-Apple (0) and Solid-Apple (1), the game port's buttons.
EMSCRIPTEN_KEEPALIVE void a2web_button(int i, int down) {
    if (i < 0 || i > 1) return;
    if (down)
        a2_pb_down(i);
    else
        a2_pb_up(i);
}

// Keys of a UTF-8 text, each once the program has read the last.
EMSCRIPTEN_KEEPALIVE int a2web_paste(const char *utf8) {
    Web &w = web();
    w.paste.set_text(utf8);
    w.key_taken = false;
    return static_cast<int>(w.paste.pending());
}

EMSCRIPTEN_KEEPALIVE int a2web_paste_pending(void) { return web().paste.active() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void a2web_reset(void) { c02_reset(a2_mmu_peek, a2_mmu_poke); }

EMSCRIPTEN_KEEPALIVE void a2web_power_cycle(void) {
    a2_boot_with_roms(web().roms, 0);
    web().paste.clear();
}

// The unit an insert of path into unit reaches (a 2MG holding a hard disk
// given to a floppy drive goes to the hard disk unit); unit -1: where a
// dropped file goes by its content and size, shift picking drive 2. -1 when
// the file cannot be read.
EMSCRIPTEN_KEEPALIVE int a2web_target(int unit, const char *path, int shift) {
    if (unit < 0) {
        struct stat st {};
        if (::stat(path, &st) != 0) {
            web().message = "cannot read " + a2_file_shown(path);
            return -1;
        }
        unit = a2_bay_drop_target(path, static_cast<uint64_t>(st.st_size), shift != 0);
    }
    return a2_bay_target(unit, path);
}

// Puts the file at path into unit (0, 1 floppy drives, 2 hard disk 1) or,
// with unit -1, where a dropped file goes, dropping what was there unsaved
// (the page asked first). Returns the unit it went to, or -1 with the
// reason in a2web_message().
EMSCRIPTEN_KEEPALIVE int a2web_insert(int unit, const char *path, int shift) {
    Web &w = web();
    if (unit < 0) unit = a2web_target(-1, path, shift);
    if (unit < 0) return -1;
    const int target = a2_bay_target(unit, path);
    std::string err;
    if (!a2_bay_insert(unit, path, true, err)) {
        w.message = err;
        return -1;
    }
    w.changed[target] = false;
    w.message.clear();
    return target;
}

EMSCRIPTEN_KEEPALIVE int a2web_eject(int unit) {
    if (!a2_bay_eject(unit, true)) return 0;
    web().changed[unit] = false;
    return 1;
}

EMSCRIPTEN_KEEPALIVE void a2web_swap(void) {
    Web &w = web();
    a2_drive_swap_floppies();
    const bool c = w.changed[0];
    w.changed[0] = w.changed[1];
    w.changed[1] = c;
}

// Writes the unit's image into its file for a download; 1 done (the page
// then reads the file), 0 with the reason in a2web_message().
EMSCRIPTEN_KEEPALIVE int a2web_save(int unit) {
    Web &w = web();
    if (!a2_drive_loaded(unit)) {
        w.message = "the drive is empty";
        return 0;
    }
    if (!a2_bay_save(unit)) {
        w.message = a2_bay_save_failure(unit);
        return 0;
    }
    return 1;
}

// The download of the unit's image went out: its changes are safe.
EMSCRIPTEN_KEEPALIVE void a2web_saved(int unit) {
    if (unit >= 0 && unit < A2_UNITS && !a2_drive_dirty(unit)) web().changed[unit] = false;
}

// The machine into a save state at path, the drives' written images put
// back into their files first (a state names its images by their files'
// content; the page still counts them as changed until downloaded). 1
// done, 0 with the reason in a2web_message().
EMSCRIPTEN_KEEPALIVE int a2web_state_save(const char *path) {
    Web &w = web();
    for (int u = 0; u < A2_UNITS; u++) {
        if (a2_drive_loaded(u) && a2_drive_dirty(u) && !a2_bay_save(u)) {
            w.message = a2_bay_save_failure(u);
            return 0;
        }
    }
    if (!a2_state_save(path)) {
        w.message = a2_state_error();
        return 0;
    }
    return 1;
}

// The machine from the save state at path: 1 done (a2web_message() may
// hold a warning), 0 with the core's reason in a2web_message() and the
// machine as it was. What a drive had written and not put into its file
// is dropped (the page asked first).
EMSCRIPTEN_KEEPALIVE int a2web_state_load(const char *path) {
    Web &w = web();
    std::string before[A2_UNITS];
    for (int u = 0; u < A2_UNITS; u++) before[u] = a2_drive_loaded(u) ? a2_drive_path(u) : "";
    if (!a2_state_load(path)) {
        w.message = a2_state_error();
        return 0;
    }
    w.message = a2_state_error();
    for (int u = 0; u < A2_UNITS; u++) {
        const std::string now = a2_drive_loaded(u) ? a2_drive_path(u) : "";
        if (now != before[u]) w.changed[u] = false;
    }
    // The clock went back or on: no debt of cycles, no half-typed paste,
    // the speaker's wave picked up where the loaded machine has it.
    w.owed = 0;
    w.paste.clear();
    w.key_taken = false;
    w.last_speaker = a2_speaker_output();
    if (w.speaker) w.speaker->reset(static_cast<uint32_t>(A2_CLOCK), w.last_speaker);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int a2web_loaded(int unit) { return a2_drive_loaded(unit) ? 1 : 0; }
// Written and not yet put into its file.
EMSCRIPTEN_KEEPALIVE int a2web_dirty(int unit) { return a2_drive_dirty(unit) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int a2web_changed(int unit) {
    return unit >= 0 && unit < A2_UNITS && (web().changed[unit] || a2_drive_dirty(unit)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char *a2web_path(int unit) { return a2_drive_path(unit); }
// A WOZ image's title, printable characters only; "" for none.
EMSCRIPTEN_KEEPALIVE const char *a2web_title(int unit) {
    Web &w = web();
    w.text = a2_unit_is_floppy(unit) ? a2_printable_text(a2_woz_title(unit)) : "";
    return w.text.c_str();
}
EMSCRIPTEN_KEEPALIVE uint32_t a2web_activity(int unit) { return a2_drive_activity(unit); }
EMSCRIPTEN_KEEPALIVE const char *a2web_message(void) { return web().message.c_str(); }

// The text the screen shows: 24 lines of 40 or 80 characters of the page
// the text window shows, each ended by '\n' (the test's view of the
// machine, and the copy command's).
EMSCRIPTEN_KEEPALIVE const char *a2web_screen_text(void) {
    Web &w = web();
    w.text.clear();
    for (const std::string &l : a2_text_screen_lines(a2_video_split_page())) w.text += l + "\n";
    return w.text.c_str();
}

EMSCRIPTEN_KEEPALIVE double a2web_clock(void) { return static_cast<uint32_t>(A2_CLOCK); }

// For tests: exactly these cycles from now (to the end of the instruction
// that crosses them), whatever the pacing owed; the cycles run.
EMSCRIPTEN_KEEPALIVE double a2web_step(double cycles) {
    web().owed = 0;
    if (!(cycles > 0)) return 0;
    return run_cycles(static_cast<uint32_t>(std::min(cycles, 1e9)));
}

// For tests: FNV-1a over main and auxiliary RAM and both language cards.
EMSCRIPTEN_KEEPALIVE double a2web_memory_hash(void) {
    uint32_t h = 2166136261u;
    const auto add = [&h](const unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    };
    add(A2_MAIN, sizeof A2_MAIN);
    add(A2_AUX, sizeof A2_AUX);
    add(A2_BS_RAM, sizeof A2_BS_RAM);
    add(A2_ABS_RAM, sizeof A2_ABS_RAM);
    return h;
}
EMSCRIPTEN_KEEPALIVE int a2web_palette_count(void) { return A2_PALETTE_COUNT; }

// Sound at the context's rate, for the machine running at speed times the
// IIe's clock; made again when either changes.
EMSCRIPTEN_KEEPALIVE void a2web_audio_open(int rate, double speed) {
    Web &w = web();
    if (rate < MIN_AUDIO_RATE || !(speed > 0)) return;
    if (w.speaker && rate == w.audio_rate && speed == w.audio_speed) return;
    w.speaker = std::make_unique<a2e::SpeakerResampler>(a2e::A2E_CPU_HZ * speed, rate);
    w.audio_rate = rate;
    w.audio_speed = speed;
    w.policy.turn_off();
    w.samples.assign(static_cast<size_t>(rate), 0);
    w.out.assign(static_cast<size_t>(rate), 0.0f);
}

// After a frame: the samples to queue (the desktop's audio policy: sound
// only at a set speed and while running, a little silence first, a fade
// when it stops, nothing queued past the limit). want: the machine runs at
// a set speed; queued: samples the page has scheduled and not yet played.
// Returns how many floats a2web_audio_samples() holds.
EMSCRIPTEN_KEEPALIVE int a2web_audio(int want, int queued) {
    Web &w = web();
    if (!w.speaker) return 0;
    const size_t cap = w.out.size();
    size_t n = 0;
    switch (w.policy.after_slice(want != 0, static_cast<size_t>(queued < 0 ? 0 : queued))) {
    case a2e::AudioPolicy::Step::quiet: break;
    case a2e::AudioPolicy::Step::start:
        w.last_speaker = a2_speaker_output();
        w.speaker->reset(static_cast<uint32_t>(A2_CLOCK), w.last_speaker);
        n = std::min(w.policy.prefill(), cap);
        std::fill(w.samples.begin(), w.samples.begin() + static_cast<std::ptrdiff_t>(n), 0);
        break;
    case a2e::AudioPolicy::Step::stop: {
        w.speaker->advance(static_cast<uint32_t>(A2_CLOCK));
        n = w.speaker->take(w.samples.data(), cap);
        const size_t fade = std::min(static_cast<size_t>(w.audio_rate / AUDIO_FADE_DIV), cap - n);
        n += w.speaker->fade_out(w.samples.data() + n, fade);
        break;
    }
    case a2e::AudioPolicy::Step::feed:
        w.speaker->advance(static_cast<uint32_t>(A2_CLOCK));
        n = w.speaker->take(w.samples.data(), cap);
        break;
    case a2e::AudioPolicy::Step::drop:
        // Taken all the same, so the next slice starts where this one ends.
        w.speaker->advance(static_cast<uint32_t>(A2_CLOCK));
        w.speaker->take(w.samples.data(), cap);
        break;
    }
    for (size_t i = 0; i < n; i++) w.out[i] = static_cast<float>(w.samples[i]) / 32768.0f;
    return static_cast<int>(n);
}

EMSCRIPTEN_KEEPALIVE float *a2web_audio_samples(void) { return web().out.data(); }

}  // extern "C"

// The page calls in; nothing runs at start-up on its own. Emscripten's
// umask starts at 0777, which would leave a new file (a save state) with
// no permission bits for the page to read it back by.
int main() {
    umask(022);
    return 0;
}
