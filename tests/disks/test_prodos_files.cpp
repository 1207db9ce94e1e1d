// test_prodos_files.cpp - a real ProDOS volume on a WOZ disk read and
// written by ProDOS itself: ProDOS 2.4.2 boots from drive 1 and its MLI
// reads every file of /NEW.DISK from the WOZ disk in drive 2, each with the
// bytes the same volume's DOS-order sector image gives (those come from the
// image's own directory and index blocks, followed here); a file it writes
// leaves the WOZ with the sectors the same write leaves on the .dsk.
#include <algorithm>
#include <cstring>

#include "65c02.h"
#include "a2disk.h"
#include "disk_fixture.h"

using namespace disks;
using a2test::read_file;
using a2test::write_file;

namespace {

constexpr int BLOCK = 512;

// Byte j of ProDOS block b in a DOS-order image: a block is two sectors
// of its track, at the ProDOS positions 2(b mod 8) and the one after.
size_t dsk_offset(int b, int j) {
    int dos = 0;
    while (a2_disk_sector_pmap[dos] != (b % 8) * 2 + j / 256) dos++;
    return static_cast<size_t>(((b / 8) * 16 + dos) * 256 + j % 256);
}

Bytes block(const Bytes &dsk, int b) {
    Bytes out(BLOCK);
    for (int j = 0; j < BLOCK; j += 256) std::memcpy(&out[j], &dsk[dsk_offset(b, j)], 256);
    return out;
}

struct File {
    std::string name;
    int storage;  // 1 seedling, 2 sapling, 3 tree
    int key;
    uint32_t eof;
};

// The files of the volume directory (blocks 2, 3, ... by their links).
std::vector<File> volume_files(const Bytes &dsk) {
    std::vector<File> files;
    for (int b = 2, n = 0; b != 0 && n < 16; n++) {
        const Bytes d = block(dsk, b);
        for (int e = 0; e < 13; e++) {
            const unsigned char *p = &d[4 + 39 * e];
            const int storage = p[0] >> 4;
            if (storage < 1 || storage > 3) continue;
            files.push_back({std::string(reinterpret_cast<const char *>(p + 1), p[0] & 15), storage,
                             p[0x11] | (p[0x12] << 8),
                             static_cast<uint32_t>(p[0x15] | (p[0x16] << 8) | (p[0x17] << 16))});
        }
        b = d[2] | (d[3] << 8);
    }
    return files;
}

// A file's bytes: its data blocks through its index blocks, a block number
// 0 (sparse) reading as zeros.
Bytes file_bytes(const Bytes &dsk, const File &f) {
    Bytes out;
    auto data = [&](int b) {
        const Bytes d = b ? block(dsk, b) : Bytes(BLOCK, 0);
        out.insert(out.end(), d.begin(), d.end());
    };
    auto index = [&](int ib, size_t blocks) {
        const Bytes ix = ib ? block(dsk, ib) : Bytes(BLOCK, 0);
        for (size_t i = 0; i < blocks && i < 256; i++) data(ix[i] | (ix[256 + i] << 8));
    };
    const size_t blocks = (f.eof + BLOCK - 1) / BLOCK;
    if (f.storage == 1) {
        data(f.key);
    } else if (f.storage == 2) {
        index(f.key, blocks);
    } else {
        const Bytes master = block(dsk, f.key);
        for (size_t i = 0; i * 256 < blocks && i < 128; i++)
            index(master[i] | (master[256 + i] << 8), blocks - i * 256);
    }
    out.resize(f.eof);
    return out;
}

// MLI calls from a stub at $6000: JSR $BF00 / call / parameters, the
// error code (A) to $60F0, then a loop on itself.
constexpr uint16_t STUB = 0x6000, TRAP = 0x6009, ERR = 0x60F0;
constexpr uint16_t OPEN_P = 0x6100, READ_P = 0x6110, CLOSE_P = 0x6120, PATH = 0x6140;
constexpr uint16_t IO_BUFFER = 0x6800, DATA = 0x2000;
constexpr uint32_t CHUNK = 0x4000;  // $2000-$5FFF
constexpr unsigned char MLI_OPEN = 0xC8, MLI_READ = 0xCA, MLI_CLOSE = 0xCC;

void put16(uint16_t at, uint32_t v) {
    A2_MAIN[at] = static_cast<unsigned char>(v);
    A2_MAIN[at + 1] = static_cast<unsigned char>(v >> 8);
}

// One MLI call; its error code, or -1 when it did not come back.
int mli(unsigned char call, uint16_t params) {
    const unsigned char stub[] = {0x20, 0x00, 0xBF, call, static_cast<unsigned char>(params),
                                  static_cast<unsigned char>(params >> 8), 0x8D, 0xF0, 0x60,
                                  0x4C, 0x09, 0x60};
    std::memcpy(A2_MAIN + STUB, stub, sizeof stub);
    C02_PC = STUB;
    if (!a2test::run_until([] { return C02_PC == TRAP; }, 20000000)) return -1;
    return A2_MAIN[ERR];
}

constexpr uint16_t CREATE_P = 0x6130, WRITE_P = READ_P;
constexpr unsigned char MLI_CREATE = 0xC0, MLI_WRITE = 0xCB;

class ProdosFiles : public ImageMachine {
  protected:
    void SetUp() override {
        ImageMachine::SetUp();
        const std::string src = std::string(A2_TESTDATA_DIR) + "/disks/";
        dsk = read_file(src + "prodos-bigfiles.dsk");
        woz = read_file(src + "prodos-bigfiles.woz");
        system = read_file(src + "ProDOS_2_4_2.po");
        if (dsk.size() != static_cast<size_t>(A2_DISK_DSK_SIZE) || woz.empty() || system.empty())
            GTEST_SKIP() << "no ProDOS_2_4_2.po, prodos-bigfiles.woz and .dsk in " << src
                         << ": ProDOS does NOT read the real WOZ volume. Put the shared test data "
                            "there or configure with -DA2_TESTDATA_DIR=DIR";
        // Copies: what the machine writes stays in the private directory.
        ASSERT_TRUE(write_file(file("system.po"), system));
        ASSERT_TRUE(write_file(file("big.woz"), woz));
        ASSERT_TRUE(write_file(file("big.dsk"), dsk));
    }

    // Powers up with ProDOS in drive 1 and the volume (big.woz or big.dsk)
    // in drive 2, and runs until ProDOS waits at its program selector: the
    // MLI's entry at $BF00, the system disk's files listed. The screen is
    // looked at between slices of a million cycles; the monitor's prompt
    // ends the wait. An empty string when it got there, else the screen.
    std::string boot(const char *volume) {
        a2_disk_power_on_state();
        if (!a2test::power_up(dir)) return "no power-up";
        a2_load_disk(0, -1, file("system.po").c_str());
        a2_load_disk(1, -1, file(volume).c_str());
        if (A2_DISK[1] == nullptr) return a2_image_error();
        auto at_selector = [] {
            if (A2_MAIN[0xBF00] != 0x4C) return false;
            for (bool wide : {false, true})
                for (const std::string &row : a2test::screen(wide))
                    if (row.find("BASIC.SYSTEM") != std::string::npos) return true;
            return false;
        };
        auto in_monitor = [] {
            for (const std::string &row : a2test::screen())
                if (row == "*") return true;
            return false;
        };
        for (int slice = 0; slice < 150; slice++) {
            a2test::run_until([] { return false; }, 1000000);
            if (at_selector()) return "";
            if (in_monitor()) break;
        }
        return a2test::dump();
    }

    // OPEN of /NEW.DISK/name; its reference number, 0 on an error.
    unsigned char open(const std::string &name) {
        const std::string path = "/NEW.DISK/" + name;
        A2_MAIN[PATH] = static_cast<unsigned char>(path.size());
        std::memcpy(A2_MAIN + PATH + 1, path.data(), path.size());
        A2_MAIN[OPEN_P] = 3;
        put16(OPEN_P + 1, PATH);
        put16(OPEN_P + 3, IO_BUFFER);
        return mli(MLI_OPEN, OPEN_P) == 0 ? A2_MAIN[OPEN_P + 5] : 0;
    }
    int close(unsigned char ref) {
        A2_MAIN[CLOSE_P] = 1;
        A2_MAIN[CLOSE_P + 1] = ref;
        return mli(MLI_CLOSE, CLOSE_P);
    }
    // READ or WRITE of n bytes at DATA; the error code, -2 when fewer moved.
    int transfer(unsigned char call, unsigned char ref, uint32_t n) {
        A2_MAIN[READ_P] = 4;
        A2_MAIN[READ_P + 1] = ref;
        put16(READ_P + 2, DATA);
        put16(READ_P + 4, n);
        const int e = mli(call, READ_P);
        if (e != 0) return e;
        return (A2_MAIN[READ_P + 6] | (A2_MAIN[READ_P + 7] << 8)) == static_cast<int>(n) ? 0 : -2;
    }

    Bytes dsk, woz, system;
};

// ProDOS 2.4.2 reaches its program selector from drive 1 with the
// project's firmware: a boot that stops short is a fault, not a skip.
#define A2_BOOT_TO_SELECTOR(volume)                                                    \
    do {                                                                               \
        const std::string screen_ = boot(volume);                                      \
        ASSERT_TRUE(screen_.empty()) << "ProDOS 2.4.2 does not reach its program "     \
                                        "selector with " << volume << " in drive 2; "  \
                                        "the screen:\n" << screen_;                    \
    } while (0)

TEST_F(ProdosFiles, EveryFileOfTheWozVolumeReadsAsTheSectorImageHasIt) {
    const std::vector<File> files = volume_files(dsk);
    ASSERT_FALSE(files.empty()) << "the sector image's directory";
    A2_BOOT_TO_SELECTOR("big.woz");
    ASSERT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_WOZ) << a2_image_error();
    for (const File &f : files) {
        SCOPED_TRACE(f.name);
        const unsigned char ref = open(f.name);
        ASSERT_NE(ref, 0);
        const Bytes want = file_bytes(dsk, f);
        for (uint32_t at = 0; at < f.eof; at += CHUNK) {
            const uint32_t n = std::min(CHUNK, f.eof - at);
            std::memset(A2_MAIN + DATA, 0xEE, n);
            ASSERT_EQ(transfer(MLI_READ, ref, n), 0) << "at byte " << at;
            ASSERT_TRUE(std::equal(want.begin() + at, want.begin() + at + n, A2_MAIN + DATA))
                << "bytes " << at << " to " << at + n;
        }
        EXPECT_EQ(close(ref), 0);
    }
}

// A file ProDOS writes: the WOZ disk, saved and converted to a sector
// image, holds the sectors the same writes leave on the sector image (the
// directory's dates aside, which a clock may set), and the file reads from
// it as written.
TEST_F(ProdosFiles, WritesOnTheWozConvertToTheSectorsOfTheSameWritesOnADsk) {
    const Bytes pattern = a2test::random_bytes(CHUNK, 31);
    Bytes after[2];
    int k = 0;
    for (const char *volume : {"big.dsk", "big.woz"}) {
        SCOPED_TRACE(volume);
        A2_BOOT_TO_SELECTOR(volume);
        const std::string path = "/NEW.DISK/WRITTEN";
        A2_MAIN[PATH] = static_cast<unsigned char>(path.size());
        std::memcpy(A2_MAIN + PATH + 1, path.data(), path.size());
        std::memset(A2_MAIN + CREATE_P, 0, 12);
        A2_MAIN[CREATE_P] = 7;
        put16(CREATE_P + 1, PATH);
        A2_MAIN[CREATE_P + 3] = 0xC3;  // access: destroy, rename, write, read
        A2_MAIN[CREATE_P + 4] = 0x06;  // BIN
        put16(CREATE_P + 5, DATA);
        A2_MAIN[CREATE_P + 7] = 1;     // seedling to begin with
        ASSERT_EQ(mli(MLI_CREATE, CREATE_P), 0);
        const unsigned char ref = open("WRITTEN");
        ASSERT_NE(ref, 0);
        std::memcpy(A2_MAIN + DATA, pattern.data(), pattern.size());
        ASSERT_EQ(transfer(MLI_WRITE, ref, CHUNK), 0);
        ASSERT_EQ(close(ref), 0);
        a2_write_disk(1);
        ASSERT_EQ(A2_DISK_DIRTY[1], 0) << a2_image_error();
        a2_eject_disk(1);
        if (std::string(volume) == "big.woz") {
            // A .dsk cannot hold the volume number (1) of the WOZ's address
            // fields, so the converter refuses it; a DOS-order 2MG keeps the
            // number, and its data are the sector image's bytes.
            ASSERT_TRUE(convert(file(volume), file("woz.2mg")));
            const Bytes img = read_file(file("woz.2mg"));
            ASSERT_GE(img.size(), 0x40u);
            EXPECT_EQ(le32(img, 0x0C), 0u) << "DOS order";
            const uint32_t at = le32(img, 0x18), n = le32(img, 0x1C);
            ASSERT_LE(static_cast<size_t>(at) + n, img.size());
            after[k++] = Bytes(img.begin() + at, img.begin() + at + n);
        } else {
            after[k++] = read_file(file(volume));
        }
    }
    ASSERT_EQ(after[0].size(), static_cast<size_t>(A2_DISK_DSK_SIZE));
    ASSERT_EQ(after[1].size(), after[0].size());
    std::vector<File> files = volume_files(after[0]);
    const auto w = std::find_if(files.begin(), files.end(), [](const File &f) { return f.name == "WRITTEN"; });
    ASSERT_NE(w, files.end());
    EXPECT_EQ(file_bytes(after[0], *w), pattern);
    // The directory entries' dates may differ; every other byte may not.
    std::vector<bool> date(after[0].size(), false);
    for (int b = 2, n = 0; b != 0 && n < 16; n++) {
        for (int e = 0; e < 13; e++)
            for (int f : {0x18, 0x21})
                for (int j = 0; j < 4; j++) date[dsk_offset(b, 4 + 39 * e + f + j)] = true;
        b = after[0][dsk_offset(b, 2)] | (after[0][dsk_offset(b, 3)] << 8);
    }
    size_t differ = 0;
    for (size_t i = 0; i < after[0].size(); i++) differ += !date[i] && after[0][i] != after[1][i];
    EXPECT_EQ(differ, 0u) << "bytes where the WOZ's sectors differ from the sector image's";
}

#undef A2_BOOT_TO_SELECTOR

}  // namespace
