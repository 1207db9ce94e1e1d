// Safe image saving: whole files or nothing, links kept, devices untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "a2file.h"
#include "a2test.h"
#include "a2vars.h"

namespace fs = std::filesystem;

// Checks that a2_file_save replaces a file completely or leaves it as it was. Each test works in
// its own temporary directory, saves a few bytes, then reads the file back and in places counts
// leftover temporaries. TearDown removes the directory and reports if that fails.
class FileSave : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    void TearDown() override {
        const std::error_code ec = dir.remove();
        EXPECT_FALSE(ec) << ec.message();
    }
    static std::string slurp(const std::string &p) { return a2test::read_text(p); }
    static void put(const std::string &p, const std::string &s) { EXPECT_TRUE(a2test::write_file(p, s)); }
    a2test::TempDir dir{"a2file"};
};

TEST_F(FileSave, WritesNewAndReplacesOld) {
    const std::string p = dir.file("img.dsk");
    const unsigned char a[3] = {1, 2, 3};
    ASSERT_TRUE(a2_file_save(p.c_str(), a, 3));
    EXPECT_EQ(slurp(p), std::string("\1\2\3", 3));
    // One byte shorter than the first save, so a byte left over from the old contents would show.
    const unsigned char b[2] = {9, 8};
    ASSERT_TRUE(a2_file_save(p.c_str(), b, 2));
    EXPECT_EQ(slurp(p), std::string("\x09\x08", 2));
    EXPECT_EQ(a2test::temp_leftovers(dir.path()), 0);
}

TEST_F(FileSave, FailureKeepsTheOldFileWhole) {
    const std::string p = dir.file("img.dsk");
    put(p, "old");
    a2_file_set_write(a2test::write_half_then_enospc);  // the disk fills up
    const unsigned char a[4] = {1, 2, 3, 4};
    // EXPECT and not ASSERT: leaving the test here would skip the reset below, and later saves
    // would still use the failing writer.
    EXPECT_FALSE(a2_file_save(p.c_str(), a, 4));
    a2_file_set_write(nullptr);
    EXPECT_EQ(slurp(p), "old");
    EXPECT_EQ(a2test::temp_leftovers(dir.path()), 0);
}

TEST_F(FileSave, MissingDirectoryFails) {
    const std::string p = dir.file("gone/img.dsk");
    const unsigned char a[1] = {0};
    EXPECT_FALSE(a2_file_save(p.c_str(), a, 1));
}

TEST_F(FileSave, NeverReplacesADeviceOrDirectory) {
    const unsigned char a[1] = {0};
    EXPECT_FALSE(a2_file_save("/dev/null", a, 1));
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // The type is looked at again because a save that renames a new file into place could, when
    // run as root, turn the device into a plain file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(a2_file_save(dir.path().c_str(), a, 1));
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST_F(FileSave, SavesThroughALinkAndKeepsIt) {
    const std::string real = dir.file("real.dsk"), link = dir.file("link.dsk");
    put(real, "old");
    fs::create_symlink(real, link);
    const unsigned char a[3] = {'n', 'e', 'w'};
    ASSERT_TRUE(a2_file_save(link.c_str(), a, 3));
    // Renaming onto the link's own path would replace the link and leave real.dsk with its old
    // contents.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");
}

TEST(PathFits, LimitIs255Characters) {
    EXPECT_TRUE(a2_path_fits(std::string(255, 'a').c_str()));
    EXPECT_FALSE(a2_path_fits(std::string(256, 'a').c_str()));
    EXPECT_FALSE(a2_path_fits(nullptr));
}
