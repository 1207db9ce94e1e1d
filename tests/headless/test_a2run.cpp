// Tests of the headless runner, run as a program: booting the demo disks,
// typing into the monitor, the text screen, the PNG against the renderer,
// the trace, the dumps, the errors and the write-back of a changed image.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "a2main.h"
#include "a2render.h"
#include "a2child.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

const std::string BIN = A2_BIN_DIR;
const std::string A2RUN = BIN + "/a2run";
const std::string ROMS = A2_ROM_DIR;

// Main and auxiliary RAM, both language cards, the ROM, the slot ROMs and
// the expansion ROMs.
constexpr size_t MEMORY_DUMP_BYTES = 2 * 49152 + 2 * 16384 + 16384 + 2048 + 16384;

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The system ROM has its monitor once COUT ($FDED) holds code.
bool rom_has_monitor() {
    const std::string rom = a2test::read_text(ROMS + "/APPLE2E.ROM");
    return rom.size() == 16384 && rom[0xFDED - 0xC000] != 0;
}

// The names in dir, to show that no temporary file was left.
std::vector<std::string> entries(const a2test::TempDir &dir) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.path().c_str())) {
        while (const dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

using Result = a2test::RunResult;
using a2test::CANNOT_BECOME_USER;
constexpr uid_t NOBODY = 65534;

// Runs a2run in `cwd` with `args`; standard output and error are kept. With
// a user id, the child becomes that user first (the parent must be root)
// and runs a copy of a2run with copies of the ROMs that the user can reach
// wherever the checkout lies. A run that blocks is killed after a minute
// and shows as status -1.
Result run(std::vector<std::string> args, const std::string &cwd, int as_uid = -1) {
    a2test::SharedDir shared;
    std::string binary = A2RUN;
    if (as_uid >= 0) {
        binary = shared.copy(A2RUN);
        for (const char *rom : a2test::ALL_ROMS)
            if (shared.copy(ROMS + "/" + rom).empty()) binary.clear();
        if (binary.empty()) {
            Result r;
            r.status = CANNOT_BECOME_USER;
            r.err = "cannot copy a2run and the ROMs to " + shared.path();
            return r;
        }
        args.insert(args.begin(), {"--rom-dir", shared.path()});
    }
    return a2test::run_program(binary, args, cwd, as_uid);
}

std::string pad(const std::string &s, size_t width) { return s + std::string(width - s.size(), ' '); }

#define NEED_MONITOR() \
    if (!rom_has_monitor()) GTEST_SKIP() << "the system ROM in " << ROMS << " has no monitor"

TEST(A2run, DemoDisksBootToTheirTitle) {
    struct Case {
        const char *opt, *image;
    };
    const Case cases[] = {{"-d1", "demo.dsk"}, {"-d1", "demo.po"}, {"-d1", "demo.nib"}, {"-h1", "demo.hdv"}};
    if (!exists(BIN + "/demo.dsk")) GTEST_SKIP() << "no demo.dsk in " << BIN;
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    for (const Case &c : cases) {
        const std::string image = BIN + "/" + c.image;
        if (!exists(image)) continue;
        const Result r = run({c.opt, image, "--until", "DEMO", "--cycles", "50000000"}, tmp.path());
        EXPECT_EQ(r.status, 0) << c.opt << " " << c.image << ": " << r.err;
        EXPECT_EQ(r.err, "");
    }
    // An order option acts on the drive's image only after its load: the
    // ProDOS-order floppy read in DOS order does not boot.
    if (exists(BIN + "/demo.po")) {
        const std::string po = BIN + "/demo.po";
        Result r = run({"-d1", po, "-d1do", "--until", "DEMO", "--cycles", "30000000"}, tmp.path());
        EXPECT_EQ(r.status, 1) << r.err;
        r = run({"-d1do", "-d1", po, "--until", "DEMO", "--cycles", "30000000"}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // A relative image path still names the file in the working directory
    // while the ROMs come from the build's directory.
    ASSERT_TRUE(a2test::write_file(tmp.file("copy.dsk"), a2test::read_text(BIN + "/demo.dsk")));
    const Result r = run({"-d1", "copy.dsk", "--until", "DEMO", "--cycles", "50000000"}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(A2run, TypedMonitorProgramRuns) {
    NEED_MONITOR();
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    // LDA #$DA; JSR COUT; RTS: prints a Z, which nothing else on the screen holds.
    Result r = run({"--type", "300: A9 DA 20 ED FD 60\\r300G\\r", "--until", "Z", "--cycles", "5000000"}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // \n is Return as well, and \xNN any code: \x0D another Return.
    r = run({"--type", "300: A9 DA 20 ED FD 60\\n300G\\x0D", "--until", "Z", "--cycles", "5000000"}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Deposited but never run: no Z, status 1 and a line that says so.
    r = run({"--type", "300: A9 DA 20 ED FD 60\\r", "--until", "Z", "--cycles", "3000000"}, tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'Z' not seen"), std::string::npos) << r.err;
}

TEST(A2run, ScreenPrintsTheTextPage) {
    NEED_MONITOR();
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    struct Case {
        const char *program;
        size_t width;
    };
    // HOME ($FC58) or the 80-column entry ($C300) clears the screen; then a Z
    // and the monitor's prompt with the cursor on it. $C300 prints A as a
    // character: A = 0 prints nothing.
    const Case cases[] = {{"300: 20 58 FC A9 DA 20 ED FD 60\\r300G\\r", 40},
                          {"300: A9 00 20 00 C3 A9 DA 20 ED FD 60\\r300G\\r", 80}};
    for (const Case &c : cases) {
        const Result r = run({"--type", c.program, "--cycles", "5000000", "--screen"}, tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expect = pad("Z", c.width) + "\n" + pad("*", c.width) + "\n";
        for (int i = 2; i < 24; i++) expect += pad("", c.width) + "\n";
        EXPECT_EQ(r.out, expect) << c.program;
    }
}

TEST(A2run, TraceShowsEveryInstructionAndChangesNothing) {
    NEED_MONITOR();
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    // Enough cycles to type the line and run it, and a trace of a few
    // hundred thousand lines.
    const std::vector<std::string> base = {"--type", "300: A9 DA 20 ED FD 60\\r300G\\r", "--cycles", "1200000",
                                           "--screen"};
    const Result plain = run(base, tmp.path());
    ASSERT_NE(plain.out.find("\nZ"), std::string::npos) << plain.out;
    std::vector<std::string> traced = base;
    traced.insert(traced.end(), {"--trace", "all.txt"});
    const Result t = run(traced, tmp.path());
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, plain.out);

    std::istringstream all(a2test::read_text(tmp.file("all.txt")));
    std::string line;
    size_t lines = 0, jumps = 0;
    while (std::getline(all, line)) {
        lines++;
        const size_t dash = line.find("- ", 27);
        ASSERT_NE(dash, std::string::npos) << line;
        jumps += line.compare(dash + 2 + 12, 1, "J") == 0;
    }
    EXPECT_GT(lines, 10000u);
    EXPECT_GT(jumps, 0u);

    traced.insert(traced.end(), {"--trace-jumps"});
    traced[traced.size() - 2] = "jumps.txt";
    const Result j = run(traced, tmp.path());
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.out, plain.out);
    std::istringstream js(a2test::read_text(tmp.file("jumps.txt")));
    size_t jump_lines = 0;
    while (std::getline(js, line)) {
        jump_lines++;
        const size_t dash = line.find("- ", 27);
        ASSERT_NE(dash, std::string::npos) << line;
        EXPECT_EQ(line.compare(dash + 2 + 12, 1, "J"), 0) << line;
    }
    EXPECT_EQ(jump_lines, jumps);
}

// The PNG holds what the renderer draws for the same machine: the same
// start-up and the same number of steps, in this process.
TEST(A2run, PngHoldsTheRenderedScreen) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    const uint64_t cycles = 3000000;
    const Result r = run({"--cycles", std::to_string(cycles), "--palette", "2", "--png", "screen.png"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;

    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, tmp.file("screen.png").c_str())) << img.message;
    EXPECT_EQ(img.width, static_cast<png_uint_32>(A2_RENDER_W));
    EXPECT_EQ(img.height, static_cast<png_uint_32>(A2_RENDER_H));
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> file(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, file.data(), 0, nullptr)) << img.message;
    ASSERT_EQ(file.size(), static_cast<size_t>(A2_RENDER_BYTES));

    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(ROMS.c_str()), 0);
    a2_init(1);
    ASSERT_EQ(::chdir(here), 0);
    a2_run(static_cast<uint32_t>(cycles), 0, A2RunHooks{});
    std::vector<uint8_t> mine(A2_RENDER_BYTES);
    a2_render_screen(mine.data(), 2, a2_render_flash_phase(A2_CLOCK));
    size_t differ = 0;
    for (size_t i = 0; i < mine.size(); i++) differ += mine[i] != file[i];
    EXPECT_EQ(differ, 0u);
}

TEST(A2run, DumpsAreWrittenAtTheEnd) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    const Result r = run({"--cycles", "1000", "--dump-memory", "mem.bin", "--dump-switches", "sw.txt"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(a2test::read_text(tmp.file("mem.bin")).size(), MEMORY_DUMP_BYTES);
    EXPECT_NE(a2test::read_text(tmp.file("sw.txt")).find("A2_ANN3"), std::string::npos);
}

TEST(A2run, ProblemsGiveStatus2AndOneLine) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    ::mkdir(tmp.file("adir").c_str(), 0755);
    ASSERT_TRUE(a2test::write_file(tmp.file("empty.hdv"), ""));
    struct Case {
        std::vector<std::string> args;
        const char *message;  // part of the line on standard error
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unknown option 'stray'"},
        {{"-d1"}, "option -d1 needs a value"},
        {{"--cycles"}, "option --cycles needs a value"},
        {{"--cycles", "ten"}, "--cycles needs a number, not 'ten'"},
        {{"--cycles", "-5"}, "--cycles needs a number"},
        {{"--palette", "7"}, "--palette takes 0 to 6"},
        {{"--type", "\\q"}, "unknown escape '\\q'"},
        {{"--type", "\\x4"}, "\\x needs two hex digits"},
        {{"--trace-jumps"}, "--trace-jumps needs --trace"},
        {{"-d1", "missing.dsk"}, "cannot read floppy image 'missing.dsk'"},
        {{"-d2", "adir"}, "'adir': is a directory"},
        {{"-h2", "missing.hdv"}, "cannot read hard disk image 'missing.hdv'"},
        {{"-h1", "empty.hdv"}, "'empty.hdv' is empty"},
        {{"-d1", std::string(300, 'x')}, "-d1: path too long"},
        {{"-s1", "adir/nodir/serial.txt"}, "-s1: cannot open"},
        // --rom-dir means what it means in a2e: files it lacks come from the
        // build's firmware, and only a directory that is not there is an error.
        {{"--rom-dir", "nodir"}, "--rom-dir: 'nodir' is not a directory"},
        {{"--png", "adir/nodir/x.png"}, "--png: cannot write"},
        {{"--trace", "adir"}, "--trace: cannot write 'adir'"},
    };
    for (const Case &c : cases) {
        const Result r = run(c.args, tmp.path());
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "got: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const Result help = run({"--help"}, tmp.path());
    EXPECT_EQ(help.status, 0);
    for (const char *opt : {"-d1po", "-h2", "-s1", "--rom-dir", "--cycles", "--until", "--type", "--screen", "--png",
                            "--trace-jumps", "--dump-memory", "--dump-switches", "--save"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
}

// A block written through the hard disk card's registers reaches the image
// file with --save, and only then.
TEST(A2run, SaveWritesTheChangedBlockBack) {
    NEED_MONITOR();
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    // Unit 1, memory $0300, block 0, command 2 (write), execute; RTS.
    const unsigned char program[] = {0xA9, 0x00, 0x8D, 0xF3, 0xC0, 0x8D, 0xF4, 0xC0, 0x8D, 0xF6,
                                     0xC0, 0x8D, 0xF7, 0xC0, 0xA9, 0x03, 0x8D, 0xF5, 0xC0, 0xA9,
                                     0x02, 0x8D, 0xF2, 0xC0, 0xAD, 0xF0, 0xC0, 0x60};
    std::string typed = "300:";
    for (unsigned char b : program) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        typed += hex;
    }
    typed += "\\r300G\\r";
    const std::string blank(4 * 512, '\0');
    ASSERT_TRUE(a2test::write_file(tmp.file("hd.hdv"), blank));

    Result r = run({"-h1", "hd.hdv", "--type", typed, "--cycles", "5000000"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(a2test::read_text(tmp.file("hd.hdv")), blank) << "changed without --save";

    r = run({"-h1", "hd.hdv", "--type", typed, "--cycles", "5000000", "--save"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = a2test::read_text(tmp.file("hd.hdv"));
    ASSERT_EQ(saved.size(), blank.size());
    EXPECT_EQ(saved.substr(0, sizeof program), std::string(reinterpret_cast<const char *>(program), sizeof program));
    EXPECT_EQ(saved.substr(512), blank.substr(512)) << "only block 0 was written";
    EXPECT_EQ(entries(tmp), std::vector<std::string>{"hd.hdv"}) << "a temporary file was left";
}

// Names that are no image, or no image for that drive, are refused before
// anything is opened: a FIFO nobody writes would block the open for ever.
TEST(A2run, FilesThatAreNoImageAreRefusedWithoutBlocking) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    ASSERT_EQ(::mkfifo(tmp.file("pipe.dsk").c_str(), 0600), 0);
    ASSERT_TRUE(a2test::write_file(tmp.file("big.dsk"), std::string(10 * 1024 * 1024, 'x')));
    ASSERT_TRUE(a2test::write_file(tmp.file("one.dsk"), std::string(143360, 'o')));
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-d1", "pipe.dsk"}, "not a regular file"},
        {{"-h1", "pipe.dsk"}, "not a regular file"},
        {{"-h2", "/dev/zero"}, "not a regular file"},
        {{"-d1", "big.dsk"}, "'big.dsk' is too large for a floppy drive: 10485760 bytes"},
        {{"-d1", "one.dsk", "-d2", "one.dsk"}, "-d2: cannot use floppy image 'one.dsk': already in floppy drive 1"},
        {{"-d1", "one.dsk", "-h1", "one.dsk"}, "already in floppy drive 1"},
        {{"-d1", "two\nlines\x1b[2J.dsk"}, "'two\\nlines\\x1B[2J.dsk'"},
    };
    // The name with a newline and an escape sequence in it, for real.
    cases[6].args[1] = "two\nlines\x1b[2J.dsk";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = run(c.args, tmp.path());
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "got: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line, whatever the name holds: " << r.err;
    }
    EXPECT_EQ(a2test::read_file(tmp.file("big.dsk")).size(), 10u * 1024 * 1024) << "never cut";
}

// An output that fails gives status 2 and a line, and removes nothing: a
// full device stays a device, an existing file stays whole.
TEST(A2run, FailedOutputsReportAndRemoveNothing) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    ASSERT_TRUE(a2test::write_file(tmp.file("old.png"), "an older picture"));
    ::chmod(tmp.file("old.png").c_str(), 0444);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {{"--dump-memory", "/dev/full"}, 2, "--dump-memory: cannot write '/dev/full': write failed: No space left"},
        {{"--dump-switches", "/dev/full"}, 2, "--dump-switches: cannot write '/dev/full'"},
        {{"--png", "/dev/full"}, 2, "--png: cannot write '/dev/full'"},
        {{"--trace", "/dev/full"}, 2, "--trace: cannot write '/dev/full'"},
        {{"--png", "old.png"}, 2, "--png: cannot write 'old.png': read-only"},
        {{"--dump-memory", "/dev/null", "--png", "/dev/null", "--trace", "/dev/null"}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result r = run([&] {
            std::vector<std::string> a = c.args;
            a.insert(a.end(), {"--cycles", "20000"});
            return a;
        }(), tmp.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "got: " << r.err;
        for (const char *dev : {"/dev/full", "/dev/null"}) {
            struct stat st {};
            ASSERT_EQ(::stat(dev, &st), 0) << dev;
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << dev << " is still a device";
        }
    }
    EXPECT_EQ(a2test::read_text(tmp.file("old.png")), "an older picture");
    EXPECT_EQ(entries(tmp), std::vector<std::string>{"old.png"}) << "a temporary file was left";
}

// --save never replaces an image the user may not write: a file of mode
// 0444, or (run as another user) a file of root's. The message names the
// file and the reason; a file that may be written keeps its mode.
TEST(A2run, SaveRefusesReadOnlyImagesAndKeepsModes) {
    NEED_MONITOR();
    // Unit 1, memory $0300, block 0, command 2 (write), execute; RTS.
    const std::string typed =
        "300: A9 00 8D F3 C0 8D F4 C0 8D F6 C0 8D F7 C0 A9 03 8D F5 C0 A9 02 8D F2 C0 AD F0 C0 60\\r300G\\r";
    const std::string blank(4 * 512, '\0');
    struct Case {
        const char *what;
        mode_t mode;
        bool as_nobody;
        int status;
        const char *message;
    } cases[] = {
        {"mode 0444", 0444, false, 2, "cannot write hard disk image 'hd.hdv': read-only"},
        {"root's file, run as another user", 0644, true, 2, "'hd.hdv': read-only: Permission denied"},
        {"mode 0600 is kept", 0600, false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_nobody && ::geteuid() != 0) {
            std::printf("skipped '%s': the tests do not run as root, so no other user's file can be made\n", c.what);
            continue;
        }
        a2test::TempDir tmp("a2run_test");
        ASSERT_TRUE(tmp.ok());
        // The directory is open to all: only the file's own rights may stop the save.
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
        ASSERT_TRUE(a2test::write_file(tmp.file("hd.hdv"), blank));
        ASSERT_EQ(::chmod(tmp.file("hd.hdv").c_str(), c.mode), 0);
        const Result r = run({"-h1", "hd.hdv", "--type", typed, "--cycles", "5000000", "--save"}, tmp.path(),
                             c.as_nobody ? static_cast<int>(NOBODY) : -1);
        if (r.status == CANNOT_BECOME_USER || (c.as_nobody && r.err.find("ROM") != std::string::npos)) {
            std::printf("skipped '%s': cannot run as uid %u here (%s)\n", c.what, NOBODY, r.err.c_str());
            continue;
        }
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "got: " << r.err;
        const std::string now = a2test::read_text(tmp.file("hd.hdv"));
        if (c.status != 0) EXPECT_EQ(now, blank) << "the image file is untouched";
        else EXPECT_NE(now, blank) << "the block was saved";
        struct stat st {};
        ASSERT_EQ(::stat(tmp.file("hd.hdv").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(entries(tmp), std::vector<std::string>{"hd.hdv"}) << "a temporary file was left";
    }
}

// A system ROM of zeros runs BRK after BRK: the run ends, bound by as many
// instructions as cycles.
TEST(A2run, TheBudgetEndsALoopOfBreaks) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    ::mkdir(tmp.file("roms").c_str(), 0755);
    for (const std::string name : {"APPLE2E.ROM", "DISK2.ROM", "HDDRVR.ROM", "SERIAL.ROM", "SERIALX.ROM", "CLOCK.ROM"})
        ASSERT_TRUE(a2test::write_file(tmp.file("roms/" + name), std::string(name == "APPLE2E.ROM" ? 16384 : 256, '\0')));
    const Result r = run({"--rom-dir", "roms", "--cycles", "3000", "--trace", "t.txt"}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string trace = a2test::read_text(tmp.file("t.txt"));
    const auto lines = std::count(trace.begin(), trace.end(), '\n');
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, 3000) << "at most one trace line per instruction of the budget";
    const Result help = run({"--help"}, tmp.path());
    EXPECT_NE(help.out.find("at most N instructions"), std::string::npos) << help.out;
}

// An empty or directory ROM would give a dead machine: it is passed over
// with a line, and the project's own firmware stands in.
TEST(A2run, EmptyOrDirectoryRomsAreNotUsed) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    for (const char *dir : {"empty", "dirs"}) {
        ::mkdir(tmp.file(dir).c_str(), 0755);
        for (const A2RomInfo &rom : A2_ROMS) {
            const std::string name = rom.file;
            ASSERT_TRUE(a2test::copy_rom(tmp, name.c_str()) &&
                        ::rename(tmp.file(name).c_str(), tmp.file(std::string(dir) + "/" + name).c_str()) == 0);
        }
    }
    ASSERT_TRUE(a2test::write_file(tmp.file("empty/APPLE2E.ROM"), ""));
    ASSERT_EQ(::unlink(tmp.file("dirs/DISK2.ROM").c_str()), 0);
    ASSERT_EQ(::mkdir(tmp.file("dirs/DISK2.ROM").c_str(), 0755), 0);
    struct Case {
        const char *dir;
        const char *message;
    } cases[] = {{"empty", "APPLE2E.ROM not in empty; using the project's own firmware"},
                 {"dirs", "DISK2.ROM not in dirs; using the project's own firmware"}};
    for (const Case &c : cases) {
        const Result r = run({"--rom-dir", c.dir, "--cycles", "2000000", "--dump-memory", "mem.bin"}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "got: " << r.err;
        // The system ROM in the dump ($20000 on) is the firmware's, not zeros.
        const a2test::Bytes mem = a2test::read_file(tmp.file("mem.bin"));
        ASSERT_GE(mem.size(), 0x24000u);
        EXPECT_NE(std::count(mem.begin() + 0x20000, mem.begin() + 0x24000, 0), 0x4000) << "a live machine";
    }
}

// ProDOS 8 2.4.2 finds the clock card in slot 4 by itself: booted, with
// BASIC.SYSTEM chosen from its program selector, a file it creates (on room
// made by deleting README; the disk is full) carries today's month, day,
// hour and minute. The card gives no year, so ProDOS takes one from its own
// table: a year in which today's date falls on today's weekday.
TEST(A2run, ProdosStampsAFileItCreatesWithTodaysDate) {
    const std::string real = std::string(A2_TESTDATA_DIR) + "/disks/ProDOS_2_4_2.po";
    const a2test::Bytes po = a2test::read_file(real);
    if (po.size() != 143360u) GTEST_SKIP() << real << " missing (a lone clone)";
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    ASSERT_TRUE(a2test::write_file(tmp.file("p.po"), po));
    const std::time_t before = std::time(nullptr);
    const Result r = run({"-d1", "p.po", "--cycles", "400000000", "--type",
                          "\\x0a\\x0a\\x0a\\rDELETE README\\rCREATE STAMP,TTXT\\rCAT\\r", "--until",
                          "BLOCKS FREE", "--save", "--screen"},
                         tmp.path());
    const std::time_t after = std::time(nullptr);
    if (r.status == 1)
        GTEST_SKIP() << "ProDOS 2.4.2 did not reach BASIC.SYSTEM's CAT (its start-up needs the system "
                        "ROM's AUXMOVE):\n"
                     << r.out;
    ASSERT_EQ(r.status, 0) << r.err;
    // The new file's directory entry: creation date and time at +$18.
    const a2test::Bytes disk = a2test::read_file(tmp.file("p.po"));
    ASSERT_EQ(disk.size(), 143360u);
    int date = -1, time = -1;
    for (int block = 2, hops = 0; block != 0 && hops < 10 && date < 0; hops++) {
        const uint8_t *b = disk.data() + block * 512;
        for (int e = 0; e < 13; e++) {
            const uint8_t *d = b + 4 + e * 39;
            if ((d[0] & 0x0F) == 5 && (d[0] >> 4) != 0 && (d[0] >> 4) < 0xE && std::memcmp(d + 1, "STAMP", 5) == 0) {
                date = d[0x18] | d[0x19] << 8;
                time = d[0x1A] | d[0x1B] << 8;
            }
        }
        block = b[2] | b[3] << 8;
    }
    ASSERT_GE(date, 0) << "no STAMP on the disk\n" << r.out;
    const int year = date >> 9, month = (date >> 5) & 15, day = date & 31, hour = time >> 8, minute = time & 0xFF;
    struct tm t0{}, t1{};
    localtime_r(&before, &t0);
    localtime_r(&after, &t1);
    const bool at_t0 = month == t0.tm_mon + 1 && day == t0.tm_mday && hour == t0.tm_hour && minute == t0.tm_min;
    const bool at_t1 = month == t1.tm_mon + 1 && day == t1.tm_mday && hour == t1.tm_hour && minute == t1.tm_min;
    const struct tm &now = at_t0 ? t0 : t1;
    EXPECT_TRUE(at_t0 || at_t1 || (t1.tm_min - t0.tm_min > 1)) << "stamped " << month << "/" << day << " " << hour
                                                               << ":" << minute;
    // The year ProDOS chose has today's date on today's weekday.
    struct tm stamped{};
    stamped.tm_year = (year < 40 ? 2000 : 1900) + year - 1900;
    stamped.tm_mon = month - 1;
    stamped.tm_mday = day;
    stamped.tm_hour = 12;
    ASSERT_NE(std::mktime(&stamped), static_cast<std::time_t>(-1));
    EXPECT_EQ(stamped.tm_wday, now.tm_wday) << "year " << year;
    EXPECT_EQ(r.out.find("<NO DATE>"), std::string::npos) << r.out;
}

// --save-state at the end and --load-state at the start: the loaded
// machine shows the screen the saved one had; a file that is no state, or
// of another version, stops a2run with status 2 and the reason.
TEST(A2run, SaveStateThenLoadStateGoesOnFromThere) {
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    const Result saved = run({"--cycles", "3000000", "--type", "300:A9 C1 8D 00 04\\r", "--screen", "--save-state",
                              "m.a2s"},
                             tmp.path());
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Result loaded = run({"--load-state", "m.a2s", "--cycles", "10", "--screen"}, tmp.path());
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, saved.out);
    EXPECT_NE(saved.out.find("300:A9 C1 8D 00 04"), std::string::npos) << saved.out;
    a2test::Bytes f = a2test::read_file(tmp.file("m.a2s"));
    ASSERT_GT(f.size(), 12u);
    f[8] = 7;
    ASSERT_TRUE(a2test::write_file(tmp.file("v7.a2s"), f));
    const Result other = run({"--load-state", "v7.a2s"}, tmp.path());
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("version 7"), std::string::npos) << other.err;
    const Result none = run({"--load-state", "nothing.a2s"}, tmp.path());
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("--load-state: cannot read"), std::string::npos) << none.err;
}

}  // namespace

// --mouse: the pointer put at 100,50 with the button down at the start of
// the run, and moved at a later cycle; a monitor program calls SETMOUSE and
// READMOUSE through MOUSE.ROM's table and the holes show what the script
// said. Bad scripts are refused.
TEST(A2run, MouseScriptReachesTheMouseCard) {
    NEED_MONITOR();
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    FILE *f = std::fopen((ROMS + "/MOUSE.ROM").c_str(), "rb");
    if (f == nullptr) GTEST_SKIP() << "no MOUSE.ROM in " << ROMS;
    unsigned char rom[256] = {};
    const size_t got = std::fread(rom, 1, sizeof rom, f);
    std::fclose(f);
    ASSERT_EQ(got, sizeof rom);
    char prog[128];
    // LDX #$C5 LDY #$50 LDA #1 JSR SETMOUSE; LDX LDY JSR READMOUSE; RTS
    std::snprintf(prog, sizeof prog, "300: A2 C5 A0 50 A9 01 20 %02X C5 A2 C5 A0 50 20 %02X C5 60\\r300G\\r47D\\r4FD\\r77D\\r",
                  rom[0x12], rom[0x14]);
    Result r = run({"--mouse-card", "--mouse", "100,50,1@0", "--type", prog, "--cycles", "6000000", "--screen"},
                   tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("047D- 64"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("04FD- 32"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("077D- A0"), std::string::npos) << r.out;
    for (const char *bad : {"1,2", "1,2,3@4", "a,b,c@d", "1,2,1@", "1,2,1@5x"}) {
        r = run({"--mouse", bad}, tmp.path());
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--mouse"), std::string::npos) << r.err;
    }
}

// BASIC's way in: PR#5, PRINT CHR$(1) sets mode 1 (the return that ends
// the PRINT is no mode), PR#0 gives the screen back.
TEST(A2run, BasicPrintTurnsTheMouseOn) {
    NEED_MONITOR();
    a2test::TempDir tmp("a2run_test");
    ASSERT_TRUE(tmp.ok());
    const Result r = run({"--mouse-card", "--type", "\\x02\\rPR#5\\rPRINT CHR$(1)\\rPR#0\\rCALL -151\\r7FD\\r",
                          "--cycles", "20000000", "--screen"},
                         tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("07FD- 01"), std::string::npos) << r.out;
}
