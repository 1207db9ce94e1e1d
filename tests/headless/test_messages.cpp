// What a2run and a2conv say when they refuse an image, run as programs:
// one table of (binary, arguments, status, words the message must hold)
// over damaged, oversized and misnamed images, and the converter against
// an existing file, a file another program holds and each conversion that
// cannot be exact. Every message names its file shown safely and gives a
// reason after its colon.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2file.h"
#include "a2image.h"
#include "a2child.h"
#include "a2test.h"
#include "a2woz.h"
#include "tools/a2convert.h"

namespace {

using a2test::Bytes;

const std::string BIN = A2_BIN_DIR;

using Result = a2test::RunResult;

// Runs BIN/program in cwd; a run that blocks is killed after a minute.
Result run(const std::string &program, const std::vector<std::string> &args, const std::string &cwd) {
    return a2test::run_program(BIN + "/" + program, args, cwd);
}

void put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 2MG header of the given format and data length in front of data bytes
// (the file may be cut or grown after).
Bytes two_img(uint32_t format, uint32_t length, uint32_t flags, size_t data_bytes) {
    Bytes f(64, 0);
    std::memcpy(f.data(), "2IMG", 4);
    std::memcpy(f.data() + 4, "TEST", 4);
    f[8] = 64;
    f[10] = 1;
    put32(f, 12, format);
    put32(f, 16, flags);
    if (format == 1) put32(f, 20, length / 512);
    put32(f, 24, 64);
    put32(f, 28, length);
    f.resize(64 + data_bytes, 0);
    return f;
}

// A file of size bytes with nothing written (sparse where it can be).
bool sized(const std::string &path, const Bytes &front, off_t size) {
    return a2test::write_file(path, front) && ::truncate(path.c_str(), size) == 0;
}

class Messages : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        demo = a2test::read_file(BIN + "/demo.dsk");
        if (demo.size() != static_cast<size_t>(A2_DISK_DSK_SIZE)) GTEST_SKIP() << "no demo.dsk in " << BIN;
        ASSERT_TRUE(a2test::write_file(file("demo.dsk"), demo));
        ASSERT_TRUE(a2test::write_file(file("demo.hdv"), a2test::read_file(BIN + "/demo.hdv")));
        ASSERT_EQ(run("a2conv", {"demo.dsk", "good.woz"}, dir.path()).status, 0);
        woz = a2test::read_file(file("good.woz"));
        ASSERT_GT(woz.size(), 1536u);
    }
    std::string file(const std::string &name) const { return dir.file(name); }
    // The good WOZ with one byte changed, its CRC made to match again.
    Bytes woz_with(size_t at, uint8_t v) const {
        Bytes w = woz;
        w[at] = v;
        put32(w, 8, a2_woz_crc32(w.data() + 12, w.size() - 12));
        return w;
    }
    a2test::TempDir dir{"a2msg"};
    Bytes demo, woz;
};

constexpr size_t INFO_DISK_TYPE = 20 + 1;

// Each message holds the file's name, shown safely, and a reason after
// "cannot load NAME:"; none says "no error" or prints a raw control byte.
void expect_well_formed(const std::string &err) {
    EXPECT_EQ(err.find("no error"), std::string::npos) << err;
    for (char c : err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a raw control byte in: " << err;
    for (size_t at = err.find("cannot load "); at != std::string::npos; at = err.find("cannot load ", at + 1)) {
        const size_t colon = err.find("': ", at);
        ASSERT_NE(colon, std::string::npos) << err;
        const size_t end = err.find('\n', colon);
        EXPECT_GT(end - (colon + 3), 3u) << "nothing after the colon: " << err;
    }
}

TEST_F(Messages, EveryRefusalSaysWhy) {
    const std::string esc = "esc\x1b[31m.woz";
    ASSERT_TRUE(a2test::write_file(file("badcrc.woz"), [&] {
        Bytes w = woz;
        w[2000] ^= 0xFF;
        return w;
    }()));
    ASSERT_TRUE(a2test::write_file(file(esc), a2test::read_file(file("badcrc.woz"))));
    ASSERT_TRUE(a2test::write_file(file("type0.woz"), woz_with(INFO_DISK_TYPE, 0)));
    ASSERT_TRUE(a2test::write_file(file("type2.woz"), woz_with(INFO_DISK_TYPE, 2)));
    ASSERT_TRUE(a2test::write_file(file("type7.woz"), woz_with(INFO_DISK_TYPE, 7)));
    const off_t huge = 35 << 20;  // past a 32 MB disk and its chunks
    ASSERT_TRUE(sized(file("huge.woz"), woz, huge));
    ASSERT_TRUE(sized(file("huge.2mg"), two_img(1, 34u << 20, 0, 0), 64 + (34 << 20)));
    ASSERT_TRUE(a2test::write_file(file("trunc.2mg"), two_img(0, A2_DISK_DSK_SIZE, 0, 100000)));
    ASSERT_TRUE(a2test::write_file(file("big.2mg"), two_img(1, 800 * 512, 0, 800 * 512)));
    ASSERT_TRUE(a2test::write_file(file("v17.2mg"), two_img(0, A2_DISK_DSK_SIZE, 0x100 | 17, A2_DISK_DSK_SIZE)));
    ASSERT_TRUE(sized(file("big.po"), demo, A2_DISK_DSK_SIZE + 1));
    ASSERT_TRUE(sized(file("short.dsk"), {}, 1000));
    ASSERT_TRUE(sized(file("h40.hdv"), {}, 40 << 20));
    ASSERT_TRUE(a2test::write_file(file("exists.po"), "keep me"));
    ASSERT_EQ(::mkfifo(file("fifo.dsk").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(file("adir.po").c_str(), 0755), 0);
    const std::string limit = std::to_string(A2_IMAGE_MAX_FILE);

    struct Case {
        const char *program;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        // The emulator's loads.
        {"a2run", {"-d1", "badcrc.woz"}, 2, {"cannot load floppy image 'badcrc.woz': WOZ image damaged: its CRC32 does not match"}},
        {"a2run", {"-d1", "trunc.2mg"}, 2, {"cannot load floppy image 'trunc.2mg': 2MG image: the data lies outside the file"}},
        {"a2run", {"-d1", "type0.woz"}, 2, {"unknown disk type 0", "5.25\" disks (type 1) only"}},
        {"a2run", {"-d1", "type2.woz"}, 2, {"3.5\" disk (disk type 2)"}},
        {"a2run", {"-d1", "type7.woz"}, 2, {"unknown disk type 7"}},
        {"a2run", {"-d1", "huge.woz"}, 2, {"WOZ image 'huge.woz' is too large: 36700160 bytes, more than the " + limit}},
        {"a2run", {"-h1", "huge.2mg"}, 2, {"2MG image 'huge.2mg' is too large: 35651648 bytes, more than the " + limit}},
        {"a2run", {"-d1", "huge.2mg"}, 2, {"2MG image 'huge.2mg' is too large"}},
        {"a2run", {"-d1", "fifo.dsk"}, 2, {"'fifo.dsk'", "not a regular file"}},
        {"a2run", {"-d1", esc}, 2, {"'esc\\x1B[31m.woz'", "CRC32 does not match"}},
        // A damaged image over a loaded disk leaves the disk; a hard 2MG
        // never replaces the hard disk given.
        {"a2run", {"-d1", "demo.dsk", "-d1", "badcrc.woz"}, 2, {"CRC32 does not match; 'demo.dsk' stays in the drive"}},
        {"a2run",
         {"-h1", "demo.hdv", "-d1", "big.2mg"},
         2,
         {"-d1: 2MG image 'big.2mg' (409664 bytes) holds a hard disk", "hard disk 1 'demo.hdv'", "not loaded"}},
        // The converter's refusals.
        {"a2conv", {"demo.hdv", "o.woz"}, 1, {"cannot convert 'demo.hdv' to 'o.woz': a hard disk is not a floppy"}},
        {"a2conv", {"demo.hdv", "o.nib"}, 1, {"a hard disk is not a floppy"}},
        {"a2conv", {"big.po", "o.dsk"}, 1, {"a hard disk is not a floppy", "143361 bytes"}},
        {"a2conv", {"h40.hdv", "o.2mg"}, 1, {"41943040 bytes", "at most " + limit + " bytes"}},
        {"a2conv", {"demo.dsk", "o.hdv"}, 1, {"a floppy is not a hard disk"}},
        {"a2conv", {"short.dsk", "o.po"}, 1, {"1000 bytes", "exactly 143360 bytes"}},
        {"a2conv", {"v17.2mg", "o.dsk"}, 1, {"volume 17, which that kind cannot hold"}},
        {"a2conv", {"demo.dsk", "o.txt"}, 1, {"'o.txt': its name gives no image kind"}},
        {"a2conv", {"demo.dsk", "exists.po"}, 1, {"'exists.po' exists: not replaced (give --force to replace it)"}},
        {"a2conv", {"fifo.dsk", "o.po"}, 1, {"cannot load 'fifo.dsk': not a regular file"}},
        {"a2conv", {"/dev/zero", "o.po"}, 1, {"cannot load '/dev/zero': not a regular file"}},
        {"a2conv", {"huge.woz", "o.dsk"}, 1, {"cannot load 'huge.woz': WOZ image too large", limit}},
        {"a2conv", {"badcrc.woz", "o.dsk"}, 1, {"cannot load 'badcrc.woz': WOZ image damaged"}},
        {"a2conv", {esc, "o.dsk"}, 1, {"cannot load 'esc\\x1B[31m.woz'"}},
        {"a2conv", {"demo.dsk", "nodir/o.po"}, 1, {"the directory 'nodir' does not exist"}},
        {"a2conv", {"demo.dsk", "adir.po"}, 1, {"cannot write 'adir.po': is a directory"}},
        {"a2conv", {"demo.dsk"}, 2, {"usage: a2conv [--force] IN OUT"}},
        {"a2conv", {"--bogus", "a", "b"}, 2, {"unknown option '--bogus'"}},
    };
    for (const Case &c : cases) {
        std::string line = c.program;
        for (const std::string &a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const Result r = run(c.program, c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string &s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << "got: " << r.err;
        expect_well_formed(r.err);
    }
    // Nothing was made by a refusal, and the existing file is untouched.
    for (const char *n : {"o.woz", "o.nib", "o.dsk", "o.2mg", "o.hdv", "o.po", "o.txt"})
        EXPECT_NE(::access(file(n).c_str(), F_OK), 0) << n;
    EXPECT_EQ(a2test::read_text(file("exists.po")), "keep me");
}

// A conversion that is exact says what it made; --force replaces, but
// never a file another program holds (as an emulator holds its images).
TEST_F(Messages, ConverterMakesWhatItSaysAndRespectsLocks) {
    Result r = run("a2conv", {"good.woz", "back.dsk"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("made 'back.dsk', a DOS-order floppy image, from 'good.woz', a floppy image in WOZ bit streams"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(a2test::read_file(file("back.dsk")), demo);
    r = run("a2conv", {"demo.hdv", "h.2mg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a 2MG hard disk image of 280 blocks"), std::string::npos) << r.out;

    ASSERT_TRUE(a2test::write_file(file("held.po"), "held"));
    const int fd = ::open(file("held.po").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    r = run("a2conv", {"--force", "demo.dsk", "held.po"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write 'held.po': in use by another program"), std::string::npos) << r.err;
    EXPECT_EQ(a2test::read_text(file("held.po")), "held");
    ::close(fd);
    r = run("a2conv", {"--force", "demo.dsk", "held.po"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(a2test::read_file(file("held.po")), a2test::read_file(BIN + "/demo.po"));

    // A read-only or multiply linked file is refused even with --force.
    ASSERT_TRUE(a2test::write_file(file("ro.po"), "ro"));
    ASSERT_EQ(::chmod(file("ro.po").c_str(), 0444), 0);
    r = run("a2conv", {"--force", "demo.dsk", "ro.po"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write 'ro.po': read-only"), std::string::npos) << r.err;
    EXPECT_EQ(a2test::read_text(file("ro.po")), "ro");
    // Nothing of the trial images stays behind.
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".a2conv-", 0), std::string::npos) << e.path();

    r = run("a2conv", {"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    for (const char *s : {"usage: a2conv [--force] IN OUT", "--force", "Exit status", ".woz", ".hdv"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

// A disk the guest formats with volume 17 cannot go back into a .dsk,
// which streams 254: a2run --save says so (not "no error"), gives status
// 2 and leaves the file. The formatter is typed into the monitor as hex.
TEST_F(Messages, AGuestFormatAtAnotherVolumeIsNamedOnSave) {
    const Bytes fmt = a2test::read_file(A2_FMT_BIN);
    if (fmt.empty()) GTEST_SKIP() << "no " << A2_FMT_BIN << " (assembled by the disk tests with ca65)";
    std::string keys;
    char line[8];
    for (size_t i = 0; i < fmt.size(); i++) {
        if (i % 16 == 0) {
            std::snprintf(line, sizeof line, "%s%04zX:", i ? "\\r" : "", 0x6000 + i);
            keys += line;
        }
        std::snprintf(line, sizeof line, " %02X", fmt[i]);
        keys += line;
    }
    // Track 0, sector 0, volume 17, the standard prologue, its own gaps;
    // then the count of sectors the verify pass found.
    keys += "\\rF0:00 00\\rF6:11\\rFA:D5\\rFE:00\\r6003G\\rF7\\r";
    const Bytes blank(A2_DISK_DSK_SIZE, 0);
    ASSERT_TRUE(a2test::write_file(file("v.dsk"), blank));
    const Result r = run("a2run", {"-d1", "v.dsk", "--type", keys, "--until", "00F7- 10", "--cycles", "300000000", "--save"},
                         dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--save: cannot write floppy image 'v.dsk': the disk was formatted with volume 17, which "
                         "this image cannot hold"),
              std::string::npos)
        << r.err;
    expect_well_formed(r.err);
    EXPECT_EQ(a2test::read_file(file("v.dsk")), blank);
}

// A full disk shows on the trial image, before anything is put in place:
// the reason says so and nothing is left behind.
TEST_F(Messages, AFullDiskIsNamedAndLeavesNothing) {
    a2_file_set_write(a2test::write_half_then_enospc);
    std::string made, err;
    const bool ok = a2_convert(file("demo.dsk").c_str(), file("full.woz").c_str(), false, made, err);
    a2_file_set_write(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("cannot write '" + file("full.woz") + "': the disk is full"), std::string::npos) << err;
    EXPECT_TRUE(made.empty());
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "demo.dsk" || n == "demo.hdv" || n == "good.woz") << n;
    }
}

}  // namespace
