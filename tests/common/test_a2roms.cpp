// Power-on with chosen ROM files: the machine comes up as a2_init inside
// the ROM directory would bring it, whatever the working directory holds,
// and a file left out leaves its ROM empty.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2main.h"
#include "a2roms.h"
#include "a2vars.h"
#include "a2test.h"

namespace fs = std::filesystem;

namespace {

struct Firmware {
    std::vector<unsigned char> rom, periph, xrom;
    uint16_t pc;
};

Firmware firmware() {
    return {std::vector<unsigned char>(A2_ROM, A2_ROM + A2_ROM_SIZE),
            std::vector<unsigned char>(A2_PERIPH_ROM, A2_PERIPH_ROM + A2_PERIPH_ROM_SIZE),
            std::vector<unsigned char>(A2_PERIPH_XROM, A2_PERIPH_XROM + A2_PERIPH_XROM_SIZE), C02_PC};
}

class Roms : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.ok());
        dir_ = tmp_.path();
        home_ = fs::current_path();
        // A working directory with ROMs of its own that must not show through.
        for (const A2RomInfo &rom : A2_ROMS)
            std::ofstream(dir_ + "/" + rom.file, std::ios::binary) << std::string(A2_ROM_SIZE, '\x55');
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(home_);
    }
    a2test::TempDir tmp_{"a2roms_test"};
    std::string dir_;
    fs::path home_;
};

TEST_F(Roms, BootsAsInsideTheRomDirectory) {
    fs::current_path(A2_ROM_DIR);
    a2_init(1);
    const Firmware inside = firmware();
    fs::current_path(dir_);
    ASSERT_NE(inside.rom[0x3FFC], 0x55) << "the build's system ROM is in " << A2_ROM_DIR;

    A2RomSet roms;
    for (int i = 0; i < A2_ROM_COUNT; i++) roms.path[i] = std::string(A2_ROM_DIR) + "/" + A2_ROMS[i].file;
    A2_CLOCK = 12345;
    a2_boot_with_roms(roms, 1);
    const Firmware chosen = firmware();
    EXPECT_TRUE(chosen.rom == inside.rom);
    EXPECT_TRUE(chosen.periph == inside.periph);
    EXPECT_TRUE(chosen.xrom == inside.xrom);
    EXPECT_EQ(chosen.pc, inside.pc) << "the reset vector comes from the chosen ROM";
    EXPECT_EQ(A2_CLOCK, 0);
}

TEST_F(Roms, FileLeftOutLeavesItsRomEmpty) {
    A2RomSet none;
    a2_boot_with_roms(none, 1);
    size_t lit = 0;
    for (int i = 0; i < A2_ROM_SIZE; i++) lit += A2_ROM[i] != 0;
    for (int i = 0; i < A2_PERIPH_ROM_SIZE; i++) lit += A2_PERIPH_ROM[i] != 0;
    EXPECT_EQ(lit, 0u) << "the working directory's files stay out";
}

// The table of ROMs is the one place their names live: every name is the
// file the build puts beside the binaries.
TEST_F(Roms, TableNamesTheBuiltFiles) {
    for (const A2RomInfo &rom : A2_ROMS) {
        const fs::path p = fs::path(A2_ROM_DIR) / rom.file;
        EXPECT_TRUE(fs::exists(p)) << p;
        EXPECT_GT(rom.size, 0) << rom.file;
        EXPECT_NE(rom.where[0], '\0') << rom.file;
    }
    EXPECT_TRUE(A2_ROMS[A2_ROM_SYSTEM].required);
    EXPECT_FALSE(A2_ROMS[A2_ROM_DISK2].required);
}

// Power-on names the first file that failed and why, and still starts the
// machine with the rest.
TEST_F(Roms, PowerOnReportsWhichFileFailedAndWhy) {
    const std::string good = std::string(A2_ROM_DIR) + "/";
    std::vector<std::string> paths;
    for (const A2RomInfo &rom : A2_ROMS) paths.push_back(good + rom.file);
    struct Case {
        const char *what;
        int rom;
        std::string path;
        A2RomError error;
        int err;
    } cases[] = {
        {"all there", -1, "", A2RomError::none, 0},
        {"missing optional file", A2_ROM_HDDRVR, dir_ + "/none.rom", A2RomError::cannot_open, ENOENT},
        {"directory", A2_ROM_SERIALX, dir_, A2RomError::not_a_file, 0},
        {"required left out", A2_ROM_SYSTEM, "", A2RomError::missing, 0},
    };
    for (const Case &c : cases) {
        std::vector<const char *> p;
        for (int i = 0; i < A2_ROM_COUNT; i++) p.push_back(i == c.rom ? c.path.c_str() : paths[i].c_str());
        A2_CLOCK = 777;
        const A2PowerResult r = a2_power_on(p.data(), 1);
        EXPECT_EQ(r.rom, c.rom) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.sys_errno, c.err) << c.what;
        EXPECT_EQ(r.ok(), c.rom < 0) << c.what;
        EXPECT_EQ(A2_CLOCK, 0) << c.what << ": the machine was started";
        EXPECT_STRNE(a2_rom_error_text(r.error), "") << c.what;
    }
    // An optional ROM left out is no failure.
    std::vector<const char *> p;
    for (int i = 0; i < A2_ROM_COUNT; i++) p.push_back(i == A2_ROM_SERIAL ? "" : paths[i].c_str());
    EXPECT_TRUE(a2_power_on(p.data(), 1).ok());
}

}  // namespace
