// a2e_roms.cpp - ROM lookup for the desktop front end.
#include "a2e_roms.h"

#include <cstdint>

#include "a2file.h"

namespace a2e {

namespace {

// A ROM must be a regular file with at least a byte: a directory or an
// empty file would give a dead machine.
bool readable(const std::string &path) { return a2_file_check_input(path.c_str(), 1, UINT64_MAX); }

std::string join(const std::string &dir, const char *name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

A2RomSet find_roms(const std::string &rom_dir, const std::string &firmware_dir, FILE *report) {
  A2RomSet set;
  std::string substituted, missing;
  auto add = [](std::string &list, const char *name) {
    if (!list.empty()) list += ", ";
    list += name;
  };
  for (int i = 0; i < A2_ROM_COUNT; i++) {
    const std::string own = join(rom_dir, A2_ROMS[i].file);
    if (readable(own)) {
      set.path[i] = own;
      continue;
    }
    const std::string fallback = join(firmware_dir, A2_ROMS[i].file);
    if (!firmware_dir.empty() && readable(fallback)) {
      set.path[i] = fallback;
      add(substituted, A2_ROMS[i].file);
    } else {
      add(missing, A2_ROMS[i].file);
    }
  }
  if (report == nullptr) return set;
  const std::string where = rom_dir.empty() ? std::string("the working directory") : rom_dir;
  if (!substituted.empty())
    std::fprintf(report, "a2e: %s not in %s; using the project's own firmware from %s\n",
                 substituted.c_str(), where.c_str(), firmware_dir.c_str());
  if (!missing.empty())
    std::fprintf(report, "a2e: %s not in %s nor in %s; left empty\n", missing.c_str(), where.c_str(),
                 firmware_dir.empty() ? "a firmware directory" : firmware_dir.c_str());
  return set;
}

}  // namespace a2e
