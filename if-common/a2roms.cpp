// a2roms.cpp - ROM lookup and power-on with the chosen files.
#include "a2roms.h"

#include <sys/stat.h>

#include <cstdint>

#include "a2file.h"

namespace {

// A ROM must be a regular file with at least a byte: a directory or an
// empty file would give a dead machine.
bool readable_(const std::string &path) { return a2_file_check_input(path.c_str(), 1, UINT64_MAX); }

// An empty dir yields the bare name, which is relative to the working directory; the test also
// keeps back() off an empty string.
std::string join_(const std::string &dir, const char *name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// For each ROM the user's directory is tried first, then the firmware directory; a path left empty
// means neither had it. A bad rom_dir does not stop the search, it only rules out the first place.
A2RomLookup a2_find_roms(const std::string &rom_dir, const std::string &firmware_dir) {
    A2RomLookup l;
    struct stat st;
    l.bad_dir = !rom_dir.empty() && (::stat(rom_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
    for (int i = 0; i < A2_ROM_COUNT; i++) {
        const std::string own = join_(rom_dir, A2_ROMS[i].file);
        if (!l.bad_dir && readable_(own)) {
            l.set.path[i] = own;
            continue;
        }
        const std::string fallback = join_(firmware_dir, A2_ROMS[i].file);
        // Without the empty test join_ would return the bare name, and a file in the working
        // directory would pass as project firmware.
        if (!firmware_dir.empty() && readable_(fallback)) {
            l.set.path[i] = fallback;
            l.substituted[i] = true;
        } else if (A2_ROMS[i].required && l.missing_required < 0) {
            // Only the first missing required ROM is kept, as an index into A2_ROMS.
            l.missing_required = i;
        }
    }
    return l;
}

// Puts each ROM in exactly one group. substituted is tested first because such a ROM has a path
// too and would otherwise count as the user's own.
A2RomSources a2_rom_sources(const A2RomLookup &l, const char *sep) {
    A2RomSources s;
    auto add = [sep](std::string &list, const char *name) {
        if (!list.empty()) list += sep;
        list += name;
    };
    for (int i = 0; i < A2_ROM_COUNT; i++) {
        if (l.substituted[i]) add(s.substituted, A2_ROMS[i].file);
        else if (l.set.path[i].empty()) add(s.missing, A2_ROMS[i].file);
        else s.own++;
    }
    return s;
}

void a2_report_roms(const A2RomLookup &l, const std::string &rom_dir, const std::string &firmware_dir,
                    const char *prog, FILE *out) {
    const A2RomSources src = a2_rom_sources(l, ", ");
    const std::string &substituted = src.substituted, &missing = src.missing;
    const int own = src.own;
    const std::string where = rom_dir.empty() ? std::string("the working directory") : rom_dir;
    // All from the firmware directory, unasked, is the usual case: say nothing.
    if (!substituted.empty() && (own > 0 || !rom_dir.empty()))
        std::fprintf(out, "%s: %s not in %s; using the project's own firmware from %s\n", prog, substituted.c_str(),
                     where.c_str(), firmware_dir.c_str());
    // Unlike the substitution message, this one is printed even when the user named no directory.
    if (!missing.empty())
        std::fprintf(out, "%s: %s not in %s nor in %s; left empty\n", prog, missing.c_str(), where.c_str(),
                     firmware_dir.empty() ? "a firmware directory" : firmware_dir.c_str());
}

A2PowerResult a2_boot_with_roms(const A2RomSet &roms, int init_files) {
    const char *paths[A2_ROM_COUNT];
    // The pointers borrow from roms, which must stay unchanged during the call. A ROM that was not
    // found is passed as an empty string, not as null.
    for (int i = 0; i < A2_ROM_COUNT; i++) paths[i] = roms.path[i].c_str();
    return a2_power_on(paths, init_files);
}
