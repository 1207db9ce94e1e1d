// ROM lookup: each file from the ROM directory when it is there, else the
// project's own firmware, the substitutes named in one line; power-on
// then runs from the chosen ROM's reset vector.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2vars.h"
#include "a2roms.h"
#include "a2test.h"

namespace fs = std::filesystem;

namespace {

class Roms : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
  }
  // The lines the lookup reports, through a file in the test's directory.
  std::vector<std::string> lines_of(const std::string &rom_dir, const std::string &firmware, A2RomSet &set) {
    const std::string log = dir_ + "/report.txt";
    FILE *f = std::fopen(log.c_str(), "w");
    const A2RomLookup l = a2_find_roms(rom_dir, firmware);
    a2_report_roms(l, rom_dir, firmware, "a2e", f);
    set = l.set;
    std::fclose(f);
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  a2test::TempDir tmp_{"a2romlookup"};
  std::string dir_;
};

TEST_F(Roms, MissingFilesComeFromTheFirmwareDirectoryNamedInOneLine) {
  const std::string own = dir_ + "/roms";
  fs::create_directory(own);
  // A system ROM of our own whose reset vector points at $F123.
  std::string rom(A2_ROM_SIZE, '\xEA');
  rom[A2_ROM_SIZE - 4] = '\x23';
  rom[A2_ROM_SIZE - 3] = '\xF1';
  std::ofstream(own + "/APPLE2E.ROM", std::ios::binary) << rom;
  A2RomSet set;
  const auto lines = lines_of(own, A2_ROM_DIR, set);
  EXPECT_EQ(set.path[0], own + "/APPLE2E.ROM");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("APPLE2E.ROM"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(A2_ROM_DIR), std::string::npos) << lines[0];
  for (int i = 1; i < A2_ROM_COUNT; i++) {
    EXPECT_EQ(set.path[i], std::string(A2_ROM_DIR) + "/" + A2_ROMS[i].file);
    EXPECT_NE(lines[0].find(A2_ROMS[i].file), std::string::npos) << lines[0];
  }

  a2_boot_with_roms(set, 1);
  EXPECT_EQ(A2_ROM[0], 0xEA);
  EXPECT_EQ(C02_PC, 0xF123) << "the reset vector of the chosen ROM";
  EXPECT_EQ(A2_CLOCK, 0);
}

TEST_F(Roms, FileFoundNowhereIsNamedAndLeftEmpty) {
  A2RomSet set;
  const auto lines = lines_of(dir_ + "/none", dir_ + "/neither", set);
  ASSERT_EQ(lines.size(), 1u);
  for (int i = 0; i < A2_ROM_COUNT; i++) {
    EXPECT_TRUE(set.path[i].empty());
    EXPECT_NE(lines[0].find(A2_ROMS[i].file), std::string::npos) << lines[0];
  }
  // The working directory holds a ROM of its own, which a2_init reads.
  const fs::path cwd = fs::current_path();
  fs::create_directory(dir_ + "/cwd");
  std::ofstream(dir_ + "/cwd/APPLE2E.ROM", std::ios::binary) << std::string(A2_ROM_SIZE, '\x55');
  fs::current_path(dir_ + "/cwd");
  a2_boot_with_roms(set, 1);
  fs::current_path(cwd);
  EXPECT_EQ(A2_ROM[0], 0) << "no ROM from the working directory slips in";
}

TEST_F(Roms, AllPresentSaysNothing) {
  A2RomSet set;
  EXPECT_TRUE(lines_of(A2_ROM_DIR, dir_ + "/neither", set).empty());
  for (int i = 0; i < A2_ROM_COUNT; i++) EXPECT_FALSE(set.path[i].empty());
}

// The same lookup serves every front end: a named directory that is not
// there is flagged (each front end then stops), and a working directory
// without ROMs falls back to the firmware silently, the usual case.
TEST_F(Roms, NamedDirectoryMustExistAndTheUnaskedFallbackIsQuiet) {
  const A2RomLookup bad = a2_find_roms(dir_ + "/none", A2_ROM_DIR);
  EXPECT_TRUE(bad.bad_dir);
  const A2RomLookup file = a2_find_roms(std::string(A2_ROM_DIR) + "/APPLE2E.ROM", A2_ROM_DIR);
  EXPECT_TRUE(file.bad_dir) << "a file is no ROM directory";
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  A2RomSet set;
  const auto lines = lines_of("", A2_ROM_DIR, set);
  fs::current_path(cwd);
  EXPECT_TRUE(lines.empty()) << lines[0];
  for (int i = 0; i < A2_ROM_COUNT; i++) EXPECT_EQ(set.path[i], std::string(A2_ROM_DIR) + "/" + A2_ROMS[i].file);
  const A2RomLookup none = a2_find_roms(dir_, dir_ + "/neither");
  EXPECT_EQ(none.missing_required, A2_ROM_SYSTEM);
  EXPECT_FALSE(none.bad_dir);
}

}  // namespace
