// disk_fixture.h - what the image-kind tests share: fixtures made by the
// built converter in a private directory, and boots of the demo disks
// through the project's firmware.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "a2image.h"
#include "tools/a2convert.h"
#include "a2test.h"
#include "tests/disk_power_on.h"

namespace disks {

using a2test::Bytes;

inline std::string built(const char *name) { return std::string(A2_BIN_DIR) + "/" + name; }

// Converts with the converter's own code (tools/a2convert), as a2conv
// --force does; true when it succeeds.
inline bool convert(const std::string &in, const std::string &out) {
    std::string made, err;
    const bool ok = a2_convert(in.c_str(), out.c_str(), true, made, err);
    if (!ok) std::fprintf(stderr, "convert: %s\n", err.c_str());
    return ok;
}

inline uint32_t le32(const Bytes &b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline void put_le32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A machine powered up from the built ROMs, the drives empty.
class ImageMachine : public a2test::RomMachine {
  protected:
    ImageMachine() : RomMachine("a2disks", a2test::ALL_ROMS) {}
    void SetUp() override {
        a2_disk_power_on_state();
        RomMachine::SetUp();
    }
    std::string file(const std::string &name) const { return dir.file(name); }

    // Runs from power-on until the demo program shows its title.
    ::testing::AssertionResult boots_to_title(uint32_t budget = 40000000) {
        auto idle = [] {
            return (C02_PC == 0x0804 || C02_PC == 0x0807) && (A2_KEYBOARD & 0x80) == 0 &&
                   a2test::text_row(0).find("DEMO") != std::string::npos;
        };
        uint32_t cycles = 0;
        if (!a2test::run_until(idle, budget, &cycles))
            return ::testing::AssertionFailure() << "no title after " << cycles << " cycles, PC $"
                                                 << std::hex << C02_PC << "\n" << a2test::dump();
        return ::testing::AssertionSuccess();
    }
};

}  // namespace disks
