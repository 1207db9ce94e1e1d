// a2e_roms.cpp - ROM lookup and power-on for the desktop front end.
#include "a2e_roms.h"

#include <cstring>
#include <memory>

#include "65c02.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2serial.h"
#include "a2vars.h"

namespace a2e {

namespace {

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

bool readable(const std::string &path) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  return f != nullptr;
}

std::string join(const std::string &dir, const char *name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

RomSet find_roms(const std::string &rom_dir, const std::string &firmware_dir, FILE *report) {
  RomSet set;
  std::string substituted, missing;
  auto add = [](std::string &list, const char *name) {
    if (!list.empty()) list += ", ";
    list += name;
  };
  for (int i = 0; i < A2E_ROM_COUNT; i++) {
    const std::string own = join(rom_dir, a2e_rom_names[i]);
    if (readable(own)) {
      set.path[i] = own;
      continue;
    }
    const std::string fallback = join(firmware_dir, a2e_rom_names[i]);
    if (!firmware_dir.empty() && readable(fallback)) {
      set.path[i] = fallback;
      add(substituted, a2e_rom_names[i]);
    } else {
      add(missing, a2e_rom_names[i]);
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

void boot_machine(const RomSet &roms, int init_files) {
  a2_init(init_files);
  // a2_init read the working directory's files; the chosen ones replace them.
  std::memset(A2_ROM, 0, sizeof A2_ROM);
  if (!roms.path[0].empty()) a2_read_rom(roms.path[0].c_str());
  a2_clear_periph_rom();
  if (!roms.path[1].empty()) a2_read_disk_rom(roms.path[1].c_str());
  if (!roms.path[2].empty()) a2_read_hdisk_rom(roms.path[2].c_str());
  if (!roms.path[3].empty()) a2_read_serial_rom(roms.path[3].c_str());
  if (!roms.path[4].empty()) a2_read_serial_xrom(roms.path[4].c_str());
  // The reset vector was fetched from the ROM a2_init loaded.
  c02_init(a2_mmu_peek, a2_mmu_poke);
  A2_CLOCK = 0;
  A2_PDL_CLOCKSTART = A2_CLOCK;
}

}  // namespace a2e
