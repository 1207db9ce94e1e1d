// Power-on with chosen ROM files: the machine comes up as a2_init inside
// the ROM directory would bring it, whatever the working directory holds,
// and a file left out leaves its ROM empty.
#include <gtest/gtest.h>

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
        for (const char *name : A2_ROM_FILES)
            std::ofstream(dir_ + "/" + name, std::ios::binary) << std::string(A2_ROM_SIZE, '\x55');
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
    for (int i = 0; i < A2_ROM_COUNT; i++) roms.path[i] = std::string(A2_ROM_DIR) + "/" + A2_ROM_FILES[i];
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

}  // namespace
