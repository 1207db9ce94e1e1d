// test_disktool.cpp - the a2disk tool, run as a person runs it: fresh
// volumes of both kinds in every image kind, files put, listed and got back
// byte for byte; a volume filled to its last sector or block; damaged
// catalogs, directories and bitmaps refused with the image left as it was;
// names taken or bad; an image another program holds; the ProDOS data
// volume of the shared test disks read the same from its DSK and its WOZ.
//
// Oracles: the bytes put in; the layouts of DOS 3.3 and ProDOS as their
// manuals give them (offsets written out here, not taken from the tool);
// the emulator's own loader reading the changed image back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2image.h"
#include "a2woz.h"
#include "a2fs_dos33.h"
#include "a2fs_prodos.h"
#include "a2test.h"

using a2test::Bytes;
using a2test::read_file;
using a2test::TempDir;
using a2test::write_file;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// a2disk with args, its standard output and error caught in files of dir.
Result a2disk(const TempDir &dir, const std::vector<std::string> &args) {
    std::string cmd = std::string(A2_RUN_PREFIX) + " " + quote(std::string(A2_BIN_DIR) + "/a2disk");
    for (const std::string &a : args) cmd += " " + quote(a);
    cmd += " >" + quote(dir.file("out.txt")) + " 2>" + quote(dir.file("err.txt")) + " </dev/null";
    Result r;
    const int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = a2test::read_text(dir.file("out.txt"));
    r.err = a2test::read_text(dir.file("err.txt"));
    return r;
}

// Sector t/s of a DOS-order image, block b of a ProDOS-order one.
uint8_t *sector(Bytes &d, int t, int s) { return &d[static_cast<size_t>((t * 16 + s) * 256)]; }
uint8_t *block(Bytes &d, int b) { return &d[static_cast<size_t>(b) * 512]; }

struct Kind {
    const char *ext;
    bool prodos;
    const char *volume;  // DOS 3.3 --volume, or nullptr
};

const Kind KINDS[] = {
    {".dsk", false, nullptr}, {".po", false, nullptr},  {".nib", false, "100"}, {".woz", false, "7"},
    {".2mg", false, "200"},   {".do", false, nullptr},  {".po", true, nullptr}, {".dsk", true, nullptr},
    {".nib", true, nullptr},  {".woz", true, nullptr},  {".2mg", true, nullptr}, {".hdv", true, nullptr},
};

std::vector<std::string> make_args(const std::string &img, const Kind &k) {
    std::vector<std::string> a = {"new", img};
    if (k.prodos) {
        a.insert(a.end(), {"--prodos", "Fresh.Vol"});
        if (std::string(k.ext) == ".hdv") a.insert(a.end(), {"--blocks", "1600"});
    } else {
        a.push_back("--dos33");
        if (k.volume) a.insert(a.end(), {"--volume", k.volume});
    }
    return a;
}

TEST(DiskTool, FreshVolumesTakeFilesAndGiveTheSameBytesBack) {
    for (const Kind &k : KINDS) {
        TempDir dir("a2disk");
        ASSERT_TRUE(dir.ok());
        const std::string img = dir.file(std::string("vol") + k.ext);
        SCOPED_TRACE(std::string(k.ext) + (k.prodos ? " ProDOS" : " DOS 3.3"));
        Result r = a2disk(dir, make_args(img, k));
        ASSERT_EQ(r.status, 0) << r.err;
        // A binary across many sectors, an empty file, a text and a program.
        const Bytes bin = a2test::random_bytes(40000, 7);
        ASSERT_TRUE(write_file(dir.file("game.bin"), bin));
        ASSERT_TRUE(write_file(dir.file("empty"), Bytes()));
        ASSERT_TRUE(write_file(dir.file("notes.txt"), std::string("FIRST LINE\nsecond line\n")));
        ASSERT_TRUE(write_file(dir.file("hello.bas"), std::string("10 PRINT \"HI\"\n20 GOTO 10\n")));
        r = a2disk(dir, {"put", img, dir.file("game.bin"), "GAME", "--addr", "$6000"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(a2disk(dir, {"put", img, dir.file("empty")}).status, 0);
        ASSERT_EQ(a2disk(dir, {"put", img, dir.file("notes.txt"), "NOTES", "--text"}).status, 0);
        ASSERT_EQ(a2disk(dir, {"put", img, dir.file("hello.bas"), "HELLO", "--basic"}).status, 0);
        r = a2disk(dir, {"get", img, "GAME", dir.file("game.out")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("game.out")), bin);
        r = a2disk(dir, {"get", img, "EMPTY"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        r = a2disk(dir, {"get", img, "notes", "--text"});
        EXPECT_EQ(r.out, "FIRST LINE\nsecond line\n");
        r = a2disk(dir, {"get", img, "HELLO", "--text"});
        EXPECT_EQ(r.out, "10  PRINT \"HI\"\n20  GOTO 10\n");
        r = a2disk(dir, {"ls", img, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        if (k.prodos) {
            EXPECT_NE(r.out.find("\"volume\":\"FRESH.VOL\""), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\"name\":\"GAME\",\"locked\":false,\"type\":\"BIN\""), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\"aux\":24576"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\"size\":40000"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find(std::string("\"volume\":") + (k.volume ? k.volume : "254")), std::string::npos)
                << r.out;
            // 157 data sectors (40004 bytes with the header) and 2 T/S lists.
            EXPECT_NE(r.out.find("\"name\":\"GAME\",\"locked\":false,\"type\":\"B\",\"type_code\":4,\"sectors\":159,"
                                 "\"length\":40000,\"addr\":24576"),
                      std::string::npos)
                << r.out;
        }
        // The binary's load address, where each system keeps it.
        Bytes disk(143360);
        a2_load_disk(1, -1, img.c_str());
        if (std::string(k.ext) != ".hdv") {
            ASSERT_NE(A2_DISK[1], nullptr) << a2_image_error();
            ASSERT_TRUE(a2_disk_sectors(1, disk.data())) << "the emulator reads every track as 16 sectors";
            a2_eject_disk(1);
            if (!k.prodos) {
                // The catalog's first entry: its T/S list, whose first data
                // sector starts with the address and the length.
                const uint8_t *e = sector(disk, 17, 15) + 0x0B;
                ASSERT_EQ(std::string(reinterpret_cast<const char *>(e + 3), 4), "\xC7\xC1\xCD\xC5");
                Bytes d2 = disk;
                const uint8_t *ts = sector(d2, e[0], e[1]);
                const uint8_t *first = sector(d2, ts[12], ts[13]);
                EXPECT_EQ(first[0] | first[1] << 8, 0x6000);
                EXPECT_EQ(first[2] | first[3] << 8, 40000);
            }
        }
    }
}

TEST(DiskTool, RefusesAFullDiskAndLeavesItAsItWas) {
    for (bool prodos : {false, true}) {
        TempDir dir("a2disk");
        const std::string img = dir.file("full.dsk");
        ASSERT_EQ(a2disk(dir, prodos ? std::vector<std::string>{"new", img, "--prodos", "FULL"}
                                     : std::vector<std::string>{"new", img, "--dos33"})
                      .status,
                  0);
        // DOS 3.3: 528 free sectors (all but tracks 0 and 17) hold 523 data
        // sectors and their 5 T/S lists: an S file (no header) of 523 * 256.
        // ProDOS: 273 free blocks (all but the boot blocks, the directory
        // and the bitmap) hold a tree file (a sapling indexes 256 blocks at
        // most) of 270 data blocks, its 2 index blocks and its master index.
        const size_t fits = prodos ? 270 * 512 : 523 * 256;
        ASSERT_TRUE(write_file(dir.file("fits"), a2test::random_bytes(fits, 3)));
        ASSERT_TRUE(write_file(dir.file("more"), Bytes(1, 0x55)));
        std::vector<std::string> put = {"put", img, dir.file("fits"), "FITS"};
        if (!prodos) put.insert(put.end(), {"--type", "S"});
        Result r = a2disk(dir, put);
        ASSERT_EQ(r.status, 0) << r.err;
        r = a2disk(dir, {"ls", img});
        EXPECT_NE(r.out.find(prodos ? "BLOCKS FREE: 0 " : "\n0 SECTORS FREE"), std::string::npos) << r.out;
        const Bytes before = read_file(img);
        r = a2disk(dir, {"put", img, dir.file("more"), "MORE"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(img), before);
        r = a2disk(dir, {"get", img, "FITS", dir.file("back")});
        EXPECT_EQ(read_file(dir.file("back")), read_file(dir.file("fits")));
    }
}

TEST(DiskTool, RefusesTakenAndBadNamesWithTheReason) {
    struct Case {
        bool prodos;
        std::vector<std::string> args;  // after the image
        const char *says;
    };
    const Case cases[] = {
        {false, {"put", "@f", "HELLO"}, "already on the volume"},
        {false, {"put", "@f", "1ABC"}, "starts with a letter"},
        {false, {"put", "@f", "A,B"}, "comma"},
        {false, {"put", "@f", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE"}, "at most 30"},
        {false, {"rename", "HELLO", "HELLO2"}, ""},
        {false, {"rm", "NOPE"}, "no file called NOPE"},
        {false, {"mkdir", "SUB"}, "no directories"},
        {true, {"put", "@f", "hello"}, "already in the volume directory"},
        {true, {"put", "@f", "TWO WORDS"}, "letters, digits and periods"},
        {true, {"put", "@f", "SIXTEEN.LETTERS."}, "at most 15"},
        {true, {"put", "@f", "NODIR/FILE"}, "no NODIR"},
        {true, {"put", "@f", "HELLO/FILE"}, "not a directory"},
        {true, {"rename", "HELLO", "9LIVES"}, "starts with a letter"},
        {true, {"mkdir", "HELLO"}, "already in"},
    };
    for (const Case &c : cases) {
        TempDir dir("a2disk");
        const std::string img = dir.file("v.po");
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
        ASSERT_EQ(a2disk(dir, c.prodos ? std::vector<std::string>{"new", img, "--prodos", "V"}
                                       : std::vector<std::string>{"new", img, "--dos33"})
                      .status,
                  0);
        ASSERT_TRUE(write_file(dir.file("f"), std::string("x")));
        ASSERT_EQ(a2disk(dir, {"put", img, dir.file("f"), "HELLO"}).status, 0);
        const Bytes before = read_file(img);
        std::vector<std::string> args = {c.args[0], img};
        for (size_t i = 1; i < c.args.size(); i++) args.push_back(c.args[i] == "@f" ? dir.file("f") : c.args[i]);
        const Result r = a2disk(dir, args);
        if (*c.says == '\0') {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read_file(img), before);
    }
}

// DOS 3.3's catalog is 15 sectors of 7 entries; ProDOS's volume directory
// 4 blocks of 13 less its header, and it never grows.
TEST(DiskTool, AFullCatalogIsRefusedWithTheVolumeAsItWas) {
    for (bool prodos : {false, true}) {
        A2Bytes v = prodos ? a2_prodos_format("CAT", 280) : a2_dos33_format(254, nullptr);
        A2FsFile f;
        f.type = prodos ? A2_PRODOS_TXT : A2_DOS_T;
        std::string err;
        const int room = prodos ? 4 * 13 - 1 : 15 * 7;
        for (int i = 0; i < room; i++) {
            const bool ok = prodos ? a2_prodos_put(v, "F" + std::to_string(i), f, err)
                                   : a2_dos33_put(v, "F" + std::to_string(i), f, err);
            ASSERT_TRUE(ok) << i << ": " << err;
        }
        const A2Bytes before = v;
        const bool ok = prodos ? a2_prodos_put(v, "ONE.MORE", f, err) : a2_dos33_put(v, "ONE.MORE", f, err);
        EXPECT_FALSE(ok);
        EXPECT_NE(err.find(prodos ? "volume directory is full" : "catalog is full"), std::string::npos) << err;
        EXPECT_EQ(v, before);
        A2FsCatalog cat;
        ASSERT_TRUE(prodos ? a2_prodos_catalog(v, "", cat, err) : a2_dos33_catalog(v, cat, err)) << err;
        EXPECT_EQ(cat.entries.size(), static_cast<size_t>(room));
    }
}

TEST(DiskTool, LockedFilesStayUntilUnlocked) {
    for (bool prodos : {false, true}) {
        TempDir dir("a2disk");
        const std::string img = dir.file("v.dsk");
        ASSERT_EQ(a2disk(dir, prodos ? std::vector<std::string>{"new", img, "--prodos", "V"}
                                     : std::vector<std::string>{"new", img, "--dos33"})
                      .status,
                  0);
        ASSERT_TRUE(write_file(dir.file("f"), std::string("data")));
        ASSERT_EQ(a2disk(dir, {"put", img, dir.file("f"), "KEEP"}).status, 0);
        ASSERT_EQ(a2disk(dir, {"lock", img, "KEEP"}).status, 0);
        Result r = a2disk(dir, {"ls", img});
        EXPECT_NE(r.out.find(prodos ? "*KEEP" : "*B 002 KEEP"), std::string::npos) << r.out;
        r = a2disk(dir, {"rm", img, "KEEP"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err;
        EXPECT_EQ(a2disk(dir, {"rename", img, "KEEP", "OTHER"}).status, 1);
        ASSERT_EQ(a2disk(dir, {"unlock", img, "KEEP"}).status, 0);
        ASSERT_EQ(a2disk(dir, {"rename", img, "KEEP", "OTHER"}).status, 0);
        ASSERT_EQ(a2disk(dir, {"rm", img, "OTHER"}).status, 0);
        r = a2disk(dir, {"ls", img});
        EXPECT_NE(r.out.find(prodos ? "BLOCKS FREE: 273" : "528 SECTORS FREE"), std::string::npos)
            << "a removed file gives its space back\n"
            << r.out;
    }
}

TEST(DiskTool, ProdosDirectoriesGrowAndNest) {
    TempDir dir("a2disk");
    const std::string img = dir.file("v.hdv");
    ASSERT_EQ(a2disk(dir, {"new", img, "--prodos", "TREE", "--blocks", "2000"}).status, 0);
    ASSERT_EQ(a2disk(dir, {"mkdir", img, "A"}).status, 0);
    ASSERT_EQ(a2disk(dir, {"mkdir", img, "/TREE/A/B"}).status, 0);
    // 13 entries a block, the header taking the key block's first: the 13th
    // file needs a second block of the directory.
    for (int i = 0; i < 14; i++) {
        ASSERT_TRUE(write_file(dir.file("f"), a2test::random_bytes(100u + 600u * i, i)));
        const Result r = a2disk(dir, {"put", img, dir.file("f"), "A/B/F" + std::to_string(i)});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // A tree file: more than 256 data blocks.
    const Bytes big = a2test::random_bytes(300000, 9);
    ASSERT_TRUE(write_file(dir.file("big"), big));
    ASSERT_EQ(a2disk(dir, {"put", img, dir.file("big"), "A/BIG", "--type", "$F1", "--addr", "0x1234"}).status, 0);
    Result r = a2disk(dir, {"ls", img, "A", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"path\":\"A/B/F13\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"path\":\"A/B\",\"dir\":true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\":\"BIG\",\"locked\":false,\"type\":\"$F1\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"aux\":4660,\"storage\":3,\"blocks\":590"), std::string::npos)
        << "586 data blocks, 3 index blocks and the master index\n"
        << r.out;
    r = a2disk(dir, {"get", img, "A/BIG", dir.file("big.out")});
    EXPECT_EQ(read_file(dir.file("big.out")), big);
    r = a2disk(dir, {"get", img, "A/B/F13", dir.file("f.out")});
    EXPECT_EQ(read_file(dir.file("f.out")), a2test::random_bytes(100u + 600u * 13, 13));
    EXPECT_EQ(a2disk(dir, {"rm", img, "A/B"}).status, 1) << "not empty";
}

// The files of a ProDOS volume's directory read the way the ProDOS
// Technical Reference lays them out, without the tool: entries of 39 bytes
// from byte 4 of each directory block (the key block's first the header),
// storage type and name length, name, type at +$10, key block at +$11,
// end of file at +$15; index blocks of low bytes then high bytes.
std::map<std::string, Bytes> prodos_files(Bytes &v) {
    std::map<std::string, Bytes> out;
    auto data = [&](int b, Bytes &f) { f.insert(f.end(), block(v, b), block(v, b) + 512); };
    auto index = [&](int ib, Bytes &f) {
        for (int i = 0; i < 256; i++) {
            const int b = block(v, ib)[i] | block(v, ib)[256 + i] << 8;
            if (b) data(b, f);
        }
    };
    for (int b = 2; b != 0; b = block(v, b)[2] | block(v, b)[3] << 8)
        for (int e = b == 2 ? 1 : 0; e < 13; e++) {
            const uint8_t *p = block(v, b) + 4 + 39 * e;
            if ((p[0] >> 4) == 0 || (p[0] >> 4) > 3) continue;
            const int key = p[0x11] | p[0x12] << 8;
            Bytes f;
            if ((p[0] >> 4) == 1) data(key, f);
            if ((p[0] >> 4) == 2) index(key, f);
            if ((p[0] >> 4) == 3)
                for (int i = 0; i < 128; i++) {
                    const int ib = block(v, key)[i] | block(v, key)[256 + i] << 8;
                    if (ib) index(ib, f);
                }
            f.resize(p[0x15] | p[0x16] << 8 | p[0x17] << 16);
            out[std::string(reinterpret_cast<const char *>(p + 1), p[0] & 15)] = f;
        }
    return out;
}

TEST(DiskTool, ProdosFilesLieWhereTheLayoutPutsThem) {
    TempDir dir("a2disk");
    const std::string img = dir.file("v.hdv");
    ASSERT_EQ(a2disk(dir, {"new", img, "--prodos", "LAYOUT", "--blocks", "1000"}).status, 0);
    const std::map<std::string, Bytes> put = {{"SEED", a2test::random_bytes(512, 1)},
                                              {"SAP", a2test::random_bytes(513, 2)},
                                              {"SAP.FULL", a2test::random_bytes(256 * 512, 3)},
                                              {"TREE", a2test::random_bytes(256 * 512 + 1, 4)},
                                              {"NONE", Bytes()}};
    for (const auto &f : put) {
        ASSERT_TRUE(write_file(dir.file("f"), f.second));
        ASSERT_EQ(a2disk(dir, {"put", img, dir.file("f"), f.first}).status, 0) << f.first;
    }
    Bytes v = read_file(img);
    EXPECT_EQ(prodos_files(v), put);
    // Every block a file holds is marked used in the bitmap (block 6, most
    // significant bit first, 1 free), and the free count adds up.
    int free = 0;
    for (int b = 0; b < 1000; b++) free += (block(v, 6)[b / 8] >> (7 - b % 8)) & 1;
    const Result r = a2disk(dir, {"ls", img, "--json"});
    EXPECT_NE(r.out.find("\"free_blocks\":" + std::to_string(free)), std::string::npos) << r.out;
    // SEED 1 block, SAP 3 (2 data, an index), SAP.FULL 257, TREE 260 (257
    // data, 2 index blocks, a master index), NONE 1 (its key block); the
    // volume 7 (boot blocks, directory, bitmap).
    EXPECT_EQ(free, 1000 - 7 - (1 + 3 + 257 + 260 + 1));
}

// Damage written into fresh volumes: each must be refused by a change with
// the reason, the file left byte for byte, and a listing must not hang.
TEST(DiskTool, DamagedCatalogsAndBitmapsAreRefused) {
    struct Case {
        bool prodos;
        const char *what;
        void (*harm)(Bytes &);
        const char *says;
    };
    const Case cases[] = {
        {false, "catalog loops", [](Bytes &d) { sector(d, 17, 1)[1] = 17, sector(d, 17, 1)[2] = 15; }, "loops"},
        {false, "catalog leaves the volume", [](Bytes &d) { sector(d, 17, 14)[1] = 40; }, "outside the volume"},
        {false, "VTOC points outside", [](Bytes &d) { sector(d, 17, 0)[2] = 16; }, "outside the volume"},
        {false, "T/S list outside", [](Bytes &d) { sector(d, 17, 15)[0x0B] = 35; }, "outside the volume"},
        {false, "T/S list loops",
         [](Bytes &d) {
             const uint8_t *e = sector(d, 17, 15) + 0x0B;
             uint8_t *ts = sector(d, e[0], e[1]);
             ts[1] = e[0], ts[2] = e[1];
         },
         "loop"},
        {false, "bitmap frees a used sector",
         [](Bytes &d) {
             const uint8_t *e = sector(d, 17, 15) + 0x0B;
             uint8_t *ts = sector(d, e[0], e[1]);
             const int t = ts[12], s = ts[13];
             sector(d, 17, 0)[0x38 + 4 * t + (s >= 8 ? 0 : 1)] |= static_cast<uint8_t>(1 << (s & 7));
         },
         "bitmap is damaged"},
        {true, "directory loops", [](Bytes &d) { block(d, 5)[2] = 2; }, "loops"},
        {true, "directory leaves the volume", [](Bytes &d) { block(d, 3)[2] = 0x10, block(d, 3)[3] = 0x27; },
         "outside the volume"},
        {true, "file's key block outside",
         [](Bytes &d) { block(d, 2)[4 + 0x27 + 0x11] = 0xFF, block(d, 2)[4 + 0x27 + 0x12] = 0xFF; },
         "outside the volume"},
        {true, "subdirectory is its own parent",
         [](Bytes &d) {
             // The second entry is the directory SUB: point it at the volume directory.
             uint8_t *e = block(d, 2) + 4 + 2 * 0x27;
             e[0x11] = 2, e[0x12] = 0;
         },
         ""},
        {true, "bitmap frees the directory", [](Bytes &d) { block(d, 6)[0] |= 0x20; }, "bitmap is damaged"},
        {true, "bitmap lies outside", [](Bytes &d) { block(d, 2)[4 + 0x23] = 0x20, block(d, 2)[4 + 0x24] = 0x01; },
         "outside the volume"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("a2disk");
        const std::string img = dir.file(c.prodos ? "v.po" : "v.dsk");
        ASSERT_EQ(a2disk(dir, c.prodos ? std::vector<std::string>{"new", img, "--prodos", "V"}
                                       : std::vector<std::string>{"new", img, "--dos33"})
                      .status,
                  0);
        ASSERT_TRUE(write_file(dir.file("f"), a2test::random_bytes(3000, 1)));
        ASSERT_EQ(a2disk(dir, {"put", img, dir.file("f"), "FILE"}).status, 0);
        if (c.prodos) {
            ASSERT_EQ(a2disk(dir, {"mkdir", img, "SUB"}).status, 0);
        }
        Bytes d = read_file(img);
        c.harm(d);
        ASSERT_TRUE(write_file(img, d));
        Result r = a2disk(dir, {"put", img, dir.file("f"), "OTHER"});
        EXPECT_EQ(r.status, 1) << r.out;
        if (*c.says) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        EXPECT_EQ(read_file(img), d);
        EXPECT_EQ(a2disk(dir, {"rm", img, "FILE"}).status, 1);
        EXPECT_EQ(read_file(img), d);
        // Reading: a listing and a get end, whatever they say.
        r = a2disk(dir, {"ls", img});
        EXPECT_TRUE(r.status == 0 || r.status == 1);
        r = a2disk(dir, {"get", img, "FILE", dir.file("out")});
        EXPECT_TRUE(r.status == 0 || r.status == 1);
    }
}

TEST(DiskTool, AnImageAnotherProgramHoldsIsNotChanged) {
    TempDir dir("a2disk");
    const std::string img = dir.file("held.woz");
    ASSERT_EQ(a2disk(dir, {"new", img, "--dos33"}).status, 0);
    ASSERT_TRUE(write_file(dir.file("f"), std::string("x")));
    const Bytes before = read_file(img);
    // The lock a running emulator takes on each image it loads.
    const int fd = ::open(img.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    Result r = a2disk(dir, {"put", img, dir.file("f"), "F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
    EXPECT_EQ(a2disk(dir, {"new", img, "--dos33", "--force"}).status, 1);
    r = a2disk(dir, {"ls", img});
    EXPECT_EQ(r.status, 0) << "reading a held image is fine: " << r.err;
    ::close(fd);
    EXPECT_EQ(read_file(img), before);
    EXPECT_EQ(a2disk(dir, {"put", img, dir.file("f"), "F"}).status, 0);
}

// A WOZ track whose data field holds a stray 0 bit between two nibbles
// (as a flux capture may) still reads, but the field cannot be rewritten
// bit for bit in place: the change is refused and the file kept.
TEST(DiskTool, AWozFieldThatIsNotNibbleAfterNibbleIsNotRewritten) {
    TempDir dir("a2disk");
    const std::string img = dir.file("v.woz");
    ASSERT_EQ(a2disk(dir, {"new", img, "--dos33"}).status, 0);
    Bytes f = read_file(img);
    // The chunks as a WOZ 2 file lays them: INFO at 12, TMAP at 80, TRKS
    // at 248 with its table of 8-byte entries (start block, blocks, bits).
    ASSERT_EQ(std::string(f.begin() + 248, f.begin() + 252), "TRKS");
    const int idx = f[88 + 4 * 17];
    uint8_t *e = &f[256 + 8 * idx];
    const size_t start = static_cast<size_t>(e[0] | e[1] << 8) * 512, room = static_cast<size_t>(e[2] | e[3] << 8) * 4096;
    uint32_t bits = e[4] | e[5] << 8 | e[6] << 16 | static_cast<uint32_t>(e[7]) << 24;
    ASSERT_LT(bits, room);
    auto bit = [&](size_t i) { return (f[start + i / 8] >> (7 - i % 8)) & 1; };
    // The nibbles of the track and where each starts: a byte is whole once
    // its top bit is set; zeros before it are skipped.
    std::vector<std::pair<int, size_t>> nib;
    for (size_t i = 0, sr = 0, at = 0; i < bits; i++) {
        if (sr == 0) at = i;
        sr = (sr << 1 | bit(i)) & 0xFF;
        if (sr & 0x80) nib.push_back({static_cast<int>(sr), at}), sr = 0;
    }
    // Track 17, physical sector 15 (the catalog's first sector, which every
    // put rewrites): its address field, then its data field's 100th nibble.
    size_t insert = 0;
    for (size_t k = 0; k + 120 < nib.size() && insert == 0; k++) {
        if (nib[k].first != 0xD5 || nib[k + 1].first != 0xAA || nib[k + 2].first != 0x96) continue;
        const int tr = ((nib[k + 5].first << 1) | 1) & nib[k + 6].first;
        const int sec = ((nib[k + 7].first << 1) | 1) & nib[k + 8].first;
        if (tr != 17 || sec != 15) continue;
        for (size_t j = k + 11; j < k + 60; j++)
            if (nib[j].first == 0xD5 && nib[j + 1].first == 0xAA && nib[j + 2].first == 0xAD) {
                insert = nib[j + 3 + 100].second;
                break;
            }
    }
    ASSERT_NE(insert, 0u);
    for (size_t i = bits; i > insert; i--) {
        const uint8_t m = static_cast<uint8_t>(0x80 >> (i % 8));
        f[start + i / 8] = static_cast<uint8_t>(bit(i - 1) ? f[start + i / 8] | m : f[start + i / 8] & ~m);
    }
    f[start + insert / 8] &= static_cast<uint8_t>(~(0x80 >> (insert % 8)));
    bits++;
    for (int i = 0; i < 4; i++) e[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    const uint32_t crc = a2_woz_crc32(f.data() + 12, f.size() - 12);
    for (int i = 0; i < 4; i++) f[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    ASSERT_TRUE(write_file(img, f));
    Result r = a2disk(dir, {"ls", img});
    ASSERT_EQ(r.status, 0) << "the disk still reads: " << r.err;
    ASSERT_TRUE(write_file(dir.file("x"), std::string("x")));
    r = a2disk(dir, {"put", img, dir.file("x"), "X"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be rewritten in place"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(img), f);
}

TEST(DiskTool, AWriteProtectedImageIsNotChanged) {
    TempDir dir("a2disk");
    const std::string img = dir.file("locked.2mg");
    ASSERT_EQ(a2disk(dir, {"new", img, "--dos33"}).status, 0);
    Bytes d = read_file(img);
    d[19] |= 0x80;  // the 2MG header's lock: flags bit 31
    ASSERT_TRUE(write_file(img, d));
    ASSERT_TRUE(write_file(dir.file("f"), std::string("x")));
    const Result r = a2disk(dir, {"put", img, dir.file("f"), "F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("write-protected"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(img), d);
    EXPECT_EQ(a2disk(dir, {"ls", img}).status, 0);
}

TEST(DiskTool, NewRefusesToReplaceAndCopiesDos) {
    TempDir dir("a2disk");
    const std::string img = dir.file("v.nib");
    ASSERT_EQ(a2disk(dir, {"new", img, "--dos33"}).status, 0);
    Result r = a2disk(dir, {"new", img, "--dos33"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'" + img + "' exists: not replaced (give --force"), std::string::npos) << r.err;
    // A "bootable" disk: a boot sector and marked tracks 0-2.
    Bytes boot(143360, 0);
    for (int t = 0; t < 3; t++)
        for (int s = 0; s < 16; s++) std::memset(sector(boot, t, s), t * 16 + s + 1, 256);
    boot[0] = 0x01;
    ASSERT_TRUE(write_file(dir.file("boot.dsk"), boot));
    r = a2disk(dir, {"new", dir.file("b.dsk"), "--dos33", "--dos-from", dir.file("boot.dsk")});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes made = read_file(dir.file("b.dsk"));
    EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 3 * 4096, made.begin()));
    r = a2disk(dir, {"ls", dir.file("b.dsk")});
    EXPECT_NE(r.out.find("496 SECTORS FREE"), std::string::npos) << "DOS keeps tracks 0-2\n" << r.out;
    r = a2disk(dir, {"new", dir.file("c.dsk"), "--dos33", "--dos-from", dir.file("b.nib")});
    EXPECT_EQ(r.status, 1);
    r = a2disk(dir, {"new", dir.file("c.dsk"), "--dos33", "--dos-from", img});
    EXPECT_EQ(r.status, 1) << "a disk without a boot sector holds no DOS";
    EXPECT_NE(r.err.find("boot sector"), std::string::npos) << r.err;
    EXPECT_EQ(a2disk(dir, {"new", dir.file("c.dsk"), "--dos33", "--volume", "9"}).status, 2);
    EXPECT_EQ(a2disk(dir, {"new", dir.file("c.woz"), "--prodos", "X", "--blocks", "1600"}).status, 2);
}

// The shared ProDOS data volume: its DSK and WOZ are the same volume.
TEST(DiskTool, TheSharedProdosVolumeReadsTheSameFromDskAndWoz) {
    const std::string base = std::string(A2_TESTDATA_DIR) + "/disks/prodos-bigfiles";
    if (::access((base + ".dsk").c_str(), R_OK) != 0 || ::access((base + ".woz").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no " << base << ".dsk/.woz (the shared test disks are beside the checkout only)";
    TempDir dir("a2disk");
    Result dsk = a2disk(dir, {"ls", base + ".dsk", "--json"});
    Result woz = a2disk(dir, {"ls", base + ".woz", "--json"});
    ASSERT_EQ(dsk.status, 0) << dsk.err;
    ASSERT_EQ(woz.status, 0) << woz.err;
    // The two were written minutes apart: every field but the dates agrees.
    auto undated = [](std::string s) {
        for (const char *k : {"\"created\":\"", "\"modified\":\""})
            for (size_t at = s.find(k); at != std::string::npos; at = s.find(k, at + 1))
                s.erase(at + std::strlen(k), s.find('"', at + std::strlen(k)) - at - std::strlen(k));
        return s.substr(s.find(",\"system\""));
    };
    EXPECT_EQ(undated(dsk.out), undated(woz.out));
    EXPECT_NE(dsk.out.find("\"volume\":\"NEW.DISK\""), std::string::npos) << dsk.out;
    for (const char *f : {"HELLO", "TREE1", "TREE2", "SAPLING"}) {
        ASSERT_EQ(a2disk(dir, {"get", base + ".dsk", f, dir.file("a"), "--force"}).status, 0);
        ASSERT_EQ(a2disk(dir, {"get", base + ".woz", f, dir.file("b"), "--force"}).status, 0);
        const Bytes a = read_file(dir.file("a"));
        EXPECT_FALSE(a.empty()) << f;
        EXPECT_EQ(a, read_file(dir.file("b"))) << f;
    }
    // A file put onto a copy of the WOZ changes only data fields: the other
    // files, the META chunk and the file's size stay.
    const Bytes orig = read_file(base + ".woz");
    ASSERT_TRUE(write_file(dir.file("copy.woz"), orig));
    const Bytes bin = a2test::random_bytes(20000, 5);
    ASSERT_TRUE(write_file(dir.file("bin"), bin));
    Result r = a2disk(dir, {"put", dir.file("copy.woz"), dir.file("bin"), "ADDED"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes changed = read_file(dir.file("copy.woz"));
    EXPECT_EQ(changed.size(), orig.size());
    EXPECT_EQ(std::string(changed.begin(), changed.begin() + 4), std::string(orig.begin(), orig.begin() + 4));
    ASSERT_EQ(a2disk(dir, {"get", dir.file("copy.woz"), "ADDED", dir.file("c")}).status, 0);
    EXPECT_EQ(read_file(dir.file("c")), bin);
    ASSERT_EQ(a2disk(dir, {"get", dir.file("copy.woz"), "TREE2", dir.file("d")}).status, 0);
    ASSERT_EQ(a2disk(dir, {"get", base + ".dsk", "TREE2", dir.file("e")}).status, 0);
    EXPECT_EQ(read_file(dir.file("d")), read_file(dir.file("e")));
}

// A listing put with --basic and got back with --text reads as the
// project's BASIC LISTs the same lines typed into it under a2run.
TEST(DiskTool, BasicListingsComeBackAsTheBasicListsThem) {
    const std::string a2run = std::string(A2_BIN_DIR) + "/a2run";
    if (::access(a2run.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no " << a2run << " (a build of the core alone has no a2run): the listing is NOT checked "
                        "against the BASIC's LIST here";
    TempDir dir("a2disk");
    const std::vector<std::string> lines = {
        "10 FORMATION = 1 : PRINT FORMATION", "20 ? \"hi, there\";: print \"A:B\"",
        "30 DATA  one, Two : READ X$",      "40 REM  as   typed",
        "50 IF A AT N THEN G O T O 10",     "60 X = ATN(1) + SCRN( 1,2) : Y=A TO B",
        "70 GOTO 10"};
    std::string listing, typed = "\\x02\\r";
    for (const std::string &l : lines) {
        listing += l + "\n";
        typed += l + "\\r";
    }
    typed += "HOME\\rLIST\\r";
    const std::string img = dir.file("b.dsk");
    ASSERT_EQ(a2disk(dir, {"new", img, "--dos33"}).status, 0);
    ASSERT_TRUE(write_file(dir.file("prog.txt"), listing));
    ASSERT_EQ(a2disk(dir, {"put", img, dir.file("prog.txt"), "PROG", "--basic"}).status, 0);
    const Result got = a2disk(dir, {"get", img, "PROG", "--text"});
    ASSERT_EQ(got.status, 0) << got.err;
    const std::string cmd = std::string(A2_RUN_PREFIX) + " " + quote(a2run) +
                            " --cycles 400000000 --until '70  GOTO 10' --type " + quote(typed) + " --screen >" +
                            quote(dir.file("screen.txt")) + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << a2test::read_text(dir.file("screen.txt"));
    const std::string screen = a2test::read_text(dir.file("screen.txt"));
    std::vector<std::string> rows;
    for (size_t at = 0; at < screen.size();) {
        size_t nl = screen.find('\n', at);
        if (nl == std::string::npos) nl = screen.size();
        std::string r = screen.substr(at, nl - at);
        r.erase(r.find_last_not_of(' ') + 1);
        rows.push_back(r);
        at = nl + 1;
    }
    size_t r = 0;
    while (r < rows.size() && rows[r] != "]LIST") r++;
    ASSERT_LT(r, rows.size()) << screen;
    // The tool's lines as 40 columns wrap them; a row filled to its end
    // leaves the line's return an empty row.
    for (size_t at = 0; at < got.out.size();) {
        const size_t nl = got.out.find('\n', at);
        std::string l = got.out.substr(at, nl - at);
        at = nl + 1;
        do {
            std::string want = l.substr(0, 40);
            want.erase(want.find_last_not_of(' ') + 1);
            ASSERT_LT(++r, rows.size());
            EXPECT_EQ(rows[r], want) << screen;
            if (l.size() == 40) {
                EXPECT_EQ(rows[++r], "");
            }
            l = l.size() > 40 ? l.substr(40) : "";
        } while (!l.empty());
    }
}

TEST(DiskTool, CommandLineMistakesExitTwo) {
    TempDir dir("a2disk");
    for (const std::vector<std::string> &a : std::vector<std::vector<std::string>>{
             {}, {"ls"}, {"frob", "x"}, {"ls", "a", "b", "c"}, {"put", "x", "y", "--addr", "$10000"},
             {"new", "x.dsk"}, {"new", "x.txt", "--dos33"}, {"new", "x.dsk", "--dos33", "--prodos", "A"},
             {"ls", "x", "--bogus"}}) {
        EXPECT_EQ(a2disk(dir, a).status, 2) << (a.empty() ? "" : a[0]);
    }
    const Result r = a2disk(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: a2disk ls IMAGE"), std::string::npos);
    EXPECT_EQ(a2disk(dir, {"ls", dir.file("missing.dsk")}).status, 1);
}

}  // namespace
