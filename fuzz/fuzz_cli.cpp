// fuzz_cli.cpp - the iPod front end's command line.
//
// The input is turned into an argument vector of option names (and near
// misses), names of image files that exist and made-up names, some longer
// than a path field holds. The target runs inside its scratch directory and
// no argument contains a '/', so every file the options open or create
// ("-s1" and "-s2" create their file) lies in that directory. Afterwards
// each drive and unit must hold what the last loadable option named, with
// its path field terminated and its layout one the controller knows.
//
// fuzz-extra: if-ipodlinux/iipod.cpp if-ipodlinux/ifvars.cpp if-ipodlinux/keyboard.cpp
// fuzz-extra: if-ipodlinux/media.cpp if-ipodlinux/menu.cpp if-ipodlinux/video.cpp
// fuzz-extra: if-ipodlinux/browse.cpp if-ipodlinux/pace.cpp if-ipodlinux/pointer.cpp if-ipodlinux/sound.cpp
// fuzz-extra: if-common/a2drivebay.cpp if-common/a2keys.cpp if-common/a2media.cpp if-common/a2options.cpp
// fuzz-extra: if-common/a2roms.cpp if-common/a2saves.cpp if-common/a2textscreen.cpp
// fuzz-extra: nanox/nxcore.cpp nanox/nx_headless.cpp
// fuzz-include: if-ipodlinux if-common nanox
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2vars.h"
#include "fuzz_util.h"
#include "iipod.h"

namespace {

using a2fuzz::Input;

const char *const OPTIONS[] = {"-d1",  "-d2",  "-h1",   "-h2",   "-s1",   "-s2",
                               "-d1po", "-d2po", "-d1do", "-d2do", "-d1n",  "-d2n",
                               "-d3",  "-d1p", "-h",    "",      "-",     "-d1po2"};
constexpr size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

struct File {
    const char *name;
    size_t size;
};
const File FILES[] = {{"a.dsk", 1000}, {"b.PO", 10},      {"c.nib", 0},  {"d.hdv", 1024},
                      {"e", 5},         {"f.NiB", 232960}, {"g.hdv", 0}, {"h.po", 143360}};
constexpr size_t FILE_COUNT = sizeof FILES / sizeof FILES[0];

// Characters of made-up names: never a '/', so a name stays in the directory.
constexpr char NAME_CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

std::string made_up_name(Input &in, unsigned t) {
    size_t len = (t & 0x3F) + 1;
    if ((t & 0x3F) == 0x3F) len = 240 + in.u8() % 40;  // around the 255-character field
    std::string s = "n";  // never "." or ".."
    while (s.size() < len) s += NAME_CHARS[in.u8() % (sizeof NAME_CHARS - 1)];
    return s;
}

bool readable(const std::string &name) {
    FILE *f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

bool terminated(const char *field) { return std::memchr(field, '\0', A2_PATH_MAX) != nullptr; }

void empty_machine() {
    for (int i = 0; i < 2; i++) {
        a2_eject_disk(i);
        a2_eject_hdisk(i);
        if (A2_SERIAL_OUT[i]) std::fclose(A2_SERIAL_OUT[i]);
        if (A2_SERIAL_IN[i]) std::fclose(A2_SERIAL_IN[i]);
        A2_SERIAL_OUT[i] = nullptr;
        A2_SERIAL_IN[i] = nullptr;
    }
    a2_disk_reset();
    a2_hdisk_reset();
}

// The scratch directory becomes the working directory, with the files the
// arguments may name.
bool enter_scratch() {
    static bool ready = false;
    if (ready) return true;
    a2fuzz::ScratchDir &dir = a2fuzz::ScratchDir::get();
    if (!dir.ok()) return false;
    for (const File &f : FILES) {
        std::vector<uint8_t> bytes(f.size);
        for (size_t i = 0; i < f.size; i++) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        if (!a2fuzz::write_file(dir.path(f.name), bytes)) return false;
    }
    if (chdir(dir.root().c_str()) != 0) return false;
    ready = true;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!enter_scratch()) return 0;
    empty_machine();
    Input in(data, size);
    std::vector<std::string> args{"iipod"};
    while (!in.empty() && args.size() < 64) {
        const unsigned t = in.u8();
        if (t < 0x80) args.push_back(OPTIONS[t % OPTION_COUNT]);
        else if (t < 0xC0) args.push_back(FILES[t % FILE_COUNT].name);
        else args.push_back(made_up_name(in, t));
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    std::vector<bool> before(args.size());
    for (size_t i = 0; i < args.size(); i++) before[i] = readable(args[i]);

    a2_command_line(static_cast<int>(args.size()), argv.data());

    // What the drives and units must hold: the last value that could be
    // loaded when its turn came, counting files that a serial option before
    // it created (empty ones). A value is an option of its own too: every
    // position counts. A file is refused when another drive or unit holds
    // it, and an empty one by a hard disk unit.
    std::string held[4];  // floppy drives 1, 2, hard disk units 1, 2
    std::vector<std::string> created;
    auto size_of = [](const std::string &v) -> size_t {
        for (const File &f : FILES)
            if (v == f.name) return f.size;
        return 0;
    };
    for (size_t i = 1; i + 1 < args.size(); i++) {
        const std::string &v = args[i + 1];
        bool exists = before[i + 1];
        for (const std::string &c : created) exists = exists || c == v;
        const bool ok = v.size() < static_cast<size_t>(A2_PATH_MAX) && exists;
        if ((args[i] == "-s1" || args[i] == "-s2") && readable(v)) created.push_back(v);
        for (int slot = 0; slot < 4; slot++) {
            const bool hard = slot >= 2;
            const char *opt = hard ? (slot == 3 ? "-h2" : "-h1") : (slot == 1 ? "-d2" : "-d1");
            if (args[i] != opt || !ok || (hard && size_of(v) == 0)) continue;
            bool elsewhere = false;
            for (int other = 0; other < 4; other++) elsewhere = elsewhere || (other != slot && held[other] == v);
            if (!elsewhere) held[slot] = v;
        }
    }

    for (int d = 0; d < 2; d++) {
        const std::string &disk = held[d], &hdisk = held[2 + d];
        A2_FUZZ_CHECK(terminated(A2_DISK_PATH[d]) && terminated(A2_HDISK_PATH[d]));
        A2_FUZZ_CHECK(A2_DISK_PRODOS_ORDER[d] >= 0 && A2_DISK_PRODOS_ORDER[d] <= 2);
        A2_FUZZ_CHECK(disk == A2_DISK_PATH[d]);
        A2_FUZZ_CHECK((A2_DISK[d] != nullptr) == !disk.empty());
        A2_FUZZ_CHECK((A2_HDISK[d] == nullptr) == (A2_HDISK_LEN[d] == 0));
        A2_FUZZ_CHECK(hdisk == A2_HDISK_PATH[d]);
        A2_FUZZ_CHECK((A2_HDISK[d] != nullptr) == !hdisk.empty());
        A2_FUZZ_CHECK((A2_SERIAL_IN[d] == nullptr) || (A2_SERIAL_OUT[d] != nullptr));
    }
    empty_machine();
    // The files serial options created go, the prepared ones stay.
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(a2fuzz::ScratchDir::get().root(), ec)) {
        bool prepared = false;
        for (const File &f : FILES) prepared = prepared || e.path().filename() == f.name;
        if (!prepared) std::filesystem::remove(e.path(), ec);
    }
    return 0;
}
