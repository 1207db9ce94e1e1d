// The file layer case by case: each row a situation a hostile or unlucky
// user can make, the outcome the layer must give, and what must be on disk
// afterwards (nothing lost, nothing left behind).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "a2file.h"
#include "a2test.h"

namespace fs = std::filesystem;
using a2test::Bytes;

namespace {

// Drives the image and output functions of the file layer through tables of situations. A row's
// arrange function sets up the disk and returns a path; the loop then calls the layer, compares
// a2_file_last with the expected fault, and checks contents, mode and leftover temporaries. Loaded
// images live in numbered slots that remember their file between load and save, so an image test
// loads first, saves second and releases the slot at the end. The write hook is global as well and
// has to be reset after each use.
unsigned char *test_alloc(size_t n) { return static_cast<unsigned char *>(std::calloc(n == 0 ? 1 : n, 1)); }
void test_free(unsigned char *p) { std::free(p); }

// The members are public because the lambdas in the case tables receive a FileLayer & and call put
// and dir through it.
class FileLayer : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    void TearDown() override {
        // An ASSERT that fails leaves its test early, so the hook and the slots, which outlive the
        // fixture, are cleaned up here whatever happened.
        a2_file_set_write(nullptr);
        for (int s = 0; s < A2_FILE_SLOTS; s++) a2_image_release(s);
        // Closing a descriptor also gives up the flock taken through it.
        for (int fd : held) ::close(fd);
    }
    // The mode is set by chmod after the write, so the umask cannot trim it and a 0444 file can
    // still be filled first.
    std::string put(const std::string &name, const Bytes &b, mode_t mode = 0644) {
        const std::string p = dir.file(name);
        EXPECT_TRUE(a2test::write_file(p, b));
        ::chmod(p.c_str(), mode);
        return p;
    }
    // Loads into a slot; the image's memory goes at once (the layer keeps
    // only the file).
    bool load(int slot, const std::string &p) {
        unsigned char *img = nullptr;
        size_t n = 0;
        const bool ok = a2_image_load(slot, p.c_str(), test_alloc, test_free, &img, &n);
        if (ok) {
            loaded.assign(img, img + n);
            std::free(img);
        }
        return ok;
    }
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    static mode_t mode_of(const std::string &p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    int leftovers() const { return a2test::temp_leftovers(dir.path()); }

    a2test::TempDir dir{"a2filelayer"};
    Bytes loaded;
    std::vector<int> held;  // descriptors a row keeps open as "another process"
};

// OLD and NEW have the same length, so saving one over the other is not refused as shorter, and
// different seeds, so a write that did not happen is noticed.
const Bytes OLD = a2test::random_bytes(4096, 1);
const Bytes NEW = a2test::random_bytes(4096, 2);

// --- saves of a loaded image -----------------------------------------------

struct SaveCase {
    const char *situation;
    // Prepares the file at p (already loaded into slot 0 unless it says so)
    // and returns the path to save to.
    std::function<std::string(FileLayer &, const std::string &p)> arrange;
    A2FileFault want;
    int want_err;  // 0: any
};

TEST_F(FileLayer, SavesOfALoadedImage) {
    const SaveCase cases[] = {
        {"a plain file is replaced",
         [](FileLayer &, const std::string &p) { return p; }, A2FileFault::none, 0},
        {"a file another process replaced since the load",
         [](FileLayer &, const std::string &p) {
             // The replacement is 4096 bytes long like the original, so the length cannot give it
             // away: the layer has to notice that the name now leads to a different file.
             a2test::write_file(p + ".other", a2test::random_bytes(4096, 3));
             fs::rename(p + ".other", p);
             return p;
         },
         A2FileFault::changed, 0},
        {"a file rewritten in place to another length",
         [](FileLayer &, const std::string &p) {
             // Here the file itself stays the same and only its length changes, from 4096 to 100.
             a2test::write_file(p, a2test::random_bytes(100, 4));
             return p;
         },
         A2FileFault::changed, 0},
        {"a file made read-only (0444) since the load",
         [](FileLayer &, const std::string &p) {
             ::chmod(p.c_str(), 0444);
             // Renaming a new file over this one would need no write permission on it, so the
             // refusal has to come from looking at the file first.
             return p;
         },
         A2FileFault::read_only, 0},
        {"a file given a second hard link",
         [](FileLayer &, const std::string &p) {
             // A save that puts a new file under one name would leave the other name with the old
             // contents, and the two would part.
             fs::create_hard_link(p, p + ".link");
             return p;
         },
         A2FileFault::linked, 0},
        {"the disk fills up during the write",
         [](FileLayer &, const std::string &p) {
             a2_file_set_write(a2test::write_half_then_enospc);
             return p;
         },
         A2FileFault::write, ENOSPC},
        {"a save shorter than the file",
         [](FileLayer &, const std::string &p) { return p + "#short"; }, A2FileFault::shorter, 0},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.situation);
        // Rows share one directory. Without this the .link file of one row would still be there
        // when the next row tests for it.
        for (const auto &e : fs::directory_iterator(dir.path())) fs::remove(e.path());
        // 0640 is not the default of put, so a save that gave the new file a standard mode would
        // be caught below.
        const std::string p = put("img.po", OLD, 0640);
        ASSERT_TRUE(load(0, p)) << a2_file_reason(a2_file_last());
        std::string target = c.arrange(*this, p);
        size_t len = NEW.size();
        // The #short ending is a signal from the row to this loop and no part of the name: it is
        // cut off, and only 100 of the 4096 bytes are saved.
        if (target.size() > 6 && target.compare(target.size() - 6, 6, "#short") == 0) {
            target.resize(target.size() - 6);
            len = 100;
        }
        // Read after arrange, since some rows change the file there. A refused save must leave
        // that state and not the one that was loaded.
        const Bytes before = a2test::read_file(target);
        const bool ok = a2_image_save(0, target.c_str(), NEW.data(), len);
        a2_file_set_write(nullptr);
        EXPECT_EQ(ok, c.want == A2FileFault::none);
        EXPECT_EQ(a2_file_last().fault, c.want) << a2_file_reason(a2_file_last());
        if (c.want_err) {
            EXPECT_EQ(a2_file_last().err, c.want_err);
        }
        if (ok) {
            EXPECT_EQ(a2test::read_file(target), NEW);
            EXPECT_EQ(mode_of(target), 0640u) << "the mode is kept";
        } else {
            EXPECT_EQ(a2test::read_file(target), before) << "nothing on disk changed";
            EXPECT_FALSE(a2_file_reason(a2_file_last()).empty());
        }
        if (fs::exists(p + ".link")) {
            EXPECT_EQ(a2test::read_file(p + ".link"), before) << "the links stay one file";
        }
        EXPECT_EQ(leftovers(), 0) << "no temporary file left";
        // Frees the slot so that the next row's load starts without a remembered file.
        a2_image_release(0);
        ::chmod(p.c_str(), 0644);
    }
}

// Two runs on one image: the one that loaded second cannot take the lock,
// and its save is refused while the first holds it.
TEST_F(FileLayer, AnImageAnotherProcessHoldsIsNotOverwritten) {
    const std::string p = put("shared.dsk", OLD);
    const int other = ::open(p.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    held.push_back(other);
    // A flock belongs to the open file description, not to the process. A second open in this same
    // process therefore conflicts just as another process would.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(load(0, p)) << "loading is fine: reading harms nobody";
    EXPECT_FALSE(a2_image_save(0, p.c_str(), NEW.data(), NEW.size()));
    EXPECT_EQ(a2_file_last().fault, A2FileFault::locked);
    EXPECT_EQ(a2test::read_file(p), OLD);
    // The other run ends: the lock is free and the file unchanged, so the save goes.
    ::flock(other, LOCK_UN);
    // No new load is needed: the save tries again for the lock that the load could not get.
    EXPECT_TRUE(a2_image_save(0, p.c_str(), NEW.data(), NEW.size())) << a2_file_reason(a2_file_last());
    EXPECT_EQ(a2test::read_file(p), NEW);
    // The lock moved to the new file: a newcomer cannot take it.
    const int late = ::open(p.c_str(), O_RDONLY);
    ASSERT_GE(late, 0);
    held.push_back(late);
    // LOCK_NB makes the call return an error at once, where a plain LOCK_EX would wait for the
    // layer to let go and hang the test.
    EXPECT_NE(::flock(late, LOCK_EX | LOCK_NB), 0);
}

// Saved twice in a row, with nobody else touching the file: the second save
// knows the file as the first left it.
TEST_F(FileLayer, RepeatedSavesOfOneImage) {
    const std::string p = put("again.dsk", OLD);
    ASSERT_TRUE(load(0, p));
    for (int i = 0; i < 3; i++) {
        const Bytes b = a2test::random_bytes(OLD.size(), 10 + i);
        // Each save has to renew what the slot remembers about the file. If it kept the state from
        // the load, the second save would take the first one's result for a stranger's change.
        ASSERT_TRUE(a2_image_save(0, p.c_str(), b.data(), b.size())) << i << a2_file_reason(a2_file_last());
        EXPECT_EQ(a2test::read_file(p), b);
    }
    EXPECT_EQ(a2_image_size(0), OLD.size());
}

// --- loads ---------------------------------------------------------------

struct LoadCase {
    const char *situation;
    // The slot matters to the outcome: an empty file is accepted for a floppy and refused for a
    // hard disk.
    int slot;
    std::function<std::string(FileLayer &)> arrange;
    A2FileFault want;
};

TEST_F(FileLayer, LoadsRefuseWhatIsNoImage) {
    const LoadCase cases[] = {
        {"a missing file", A2_FILE_FLOPPY1, [](FileLayer &t) { return t.dir.file("none.dsk"); }, A2FileFault::system},
        {"a directory", A2_FILE_FLOPPY1,
         [](FileLayer &t) {
             fs::create_directory(t.dir.file("d.dsk"));
             return t.dir.file("d.dsk");
         },
         A2FileFault::directory},
        {"a FIFO nobody writes (the open would block)", A2_FILE_HARD1,
         [](FileLayer &t) {
             ::mkfifo(t.dir.file("pipe.hdv").c_str(), 0600);
             return t.dir.file("pipe.hdv");
         },
         A2FileFault::not_regular},
        {"a character device", A2_FILE_FLOPPY1, [](FileLayer &) { return std::string("/dev/null"); },
         A2FileFault::not_regular},
        {"an empty hard disk file", A2_FILE_HARD1, [](FileLayer &t) { return t.put("e.hdv", {}); },
         A2FileFault::empty},
        {"a floppy file longer than a nibble image", A2_FILE_FLOPPY1,
         [](FileLayer &t) { return t.put("big.dsk", Bytes(A2_FILE_FLOPPY_MAX + 1, 7)); }, A2FileFault::too_large},
        {"a hard disk file over 2 GB (sparse)", A2_FILE_HARD1,
         [](FileLayer &t) {
             const std::string p = t.put("huge.hdv", {});
             // 3 << 30 is 3221225472 bytes, above the 2147483648 of 2 GB. Extending by truncate
             // leaves a hole, so the test needs next to no disk space.
             EXPECT_EQ(::truncate64(p.c_str(), 3LL << 30), 0);
             return p;
         },
         A2FileFault::too_large},
        {"an empty floppy file (fills the front)", A2_FILE_FLOPPY1, [](FileLayer &t) { return t.put("e.dsk", {}); },
         A2FileFault::none},
        {"a link to an image", A2_FILE_FLOPPY1,
         [](FileLayer &t) {
             const std::string real = t.put("real.dsk", OLD);
             // The link itself is no regular file, so the load must judge what it points to.
             fs::create_symlink(real, t.dir.file("link.dsk"));
             return t.dir.file("link.dsk");
         },
         A2FileFault::none},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string p = c.arrange(*this);
        const bool ok = load(c.slot, p);
        EXPECT_EQ(ok, c.want == A2FileFault::none);
        EXPECT_EQ(a2_file_last().fault, c.want) << a2_file_reason(a2_file_last());
        // After a successful load the slot already holds this file. The check must not count that
        // as a second use of the same image.
        EXPECT_EQ(a2_image_check(c.slot, p.c_str()), ok) << "the check agrees with the load";
        if (c.want == A2FileFault::too_large) {
            EXPECT_NE(a2_file_reason(a2_file_last()).find("bytes"), std::string::npos);
        }
        a2_image_release(c.slot);
    }
}

// One file in two drives: the second is refused whether it is named the
// same way, through a hard link or through a symbolic link.
TEST_F(FileLayer, OneFileInTwoSlotsIsRefused) {
    const std::string p = put("one.dsk", OLD);
    fs::create_hard_link(p, dir.file("hard.dsk"));
    fs::create_symlink(p, dir.file("soft.dsk"));
    ASSERT_TRUE(load(A2_FILE_FLOPPY1, p));
    // A hard link shares the inode and a symbolic link resolves to it, so comparing path names
    // would miss both: the match has to be made on the file.
    for (const std::string &name : {p, dir.file("hard.dsk"), dir.file("soft.dsk")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(load(A2_FILE_FLOPPY1 + 1, name));
        EXPECT_EQ(a2_file_last().fault, A2FileFault::same_image);
        EXPECT_EQ(a2_file_last().other_slot, A2_FILE_FLOPPY1);
        // The slot number is for code, the text for the user, who counts drives from 1.
        EXPECT_NE(a2_file_reason(a2_file_last()).find("drive 1"), std::string::npos);
    }
    EXPECT_TRUE(load(A2_FILE_FLOPPY1, p)) << "the same drive may load it again";
    // Swapped, the file goes with its drive.
    a2_image_swap(A2_FILE_FLOPPY1, A2_FILE_FLOPPY1 + 1);
    EXPECT_TRUE(load(A2_FILE_FLOPPY1 + 1, p));
    // The expectations are now the reverse of those before the swap: the second slot owns the file
    // and the first is refused.
    EXPECT_FALSE(load(A2_FILE_FLOPPY1, p));
}

// Temporaries of a killed save are removed at the next load; one of a save
// still running elsewhere, and files that only look alike, are kept.
TEST_F(FileLayer, StaleTemporariesAreCleanedAtLoad) {
    const std::string p = put("game.dsk", OLD);
    // A process id that is not running: the largest the kernel hands out.
    long dead = 4194304;
    while (dead > 2 && ::kill(static_cast<pid_t>(dead), 0) == 0) dead--;
    // The name is built from the image's name, the process id of the saving run, eight hex digits
    // and the .a2tmp ending. The cleaning goes by the first two: the name must be this image's and
    // the process must be gone.
    const std::string stale = dir.file(".game.dsk." + std::to_string(dead) + ".0badf00d.a2tmp");
    const std::string live = dir.file(".game.dsk.1.0badf00d.a2tmp");  // init never dies
    const std::string other = dir.file(".other.dsk." + std::to_string(dead) + ".0badf00d.a2tmp");
    const std::string alike = dir.file(".game.dsk.notapid.a2tmp");
    for (const std::string &f : {stale, live, other, alike}) ASSERT_TRUE(a2test::write_file(f, OLD));
    ASSERT_TRUE(load(0, p));
    EXPECT_FALSE(fs::exists(stale));
    // For a normal user, signal 0 to process 1 fails with EPERM, which still means that the
    // process exists. Only ESRCH says that it is gone.
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other)) << "another image's temporaries are its own business";
    EXPECT_TRUE(fs::exists(alike));
}

// A normal user may not write a file root owns: the save is refused and the
// file stays. Needs root to make such a file and to become another user.
TEST_F(FileLayer, AFileTheUserMayNotWriteIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot make a file of another user to test against";
    // With 0644 the other user can read the file, so the load succeeds and the save is the step
    // that gets refused.
    const std::string p = put("root.dsk", OLD, 0644);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // the user may make temporaries beside it
    // Giving up root cannot be undone in a process, so a child does it and the test itself stays
    // root.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t nobody = 65534;
        // The group goes first: once the user id is no longer root, the process may not change its
        // group ids freely.
        if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0) ::_exit(3);
        unsigned char *img = nullptr;
        size_t n = 0;
        // The child leaves by _exit with a code of its own. Returning would run the rest of the
        // test program a second time, including the removal of the directory the parent still
        // uses.
        if (!a2_image_load(0, p.c_str(), test_alloc, test_free, &img, &n)) ::_exit(4);
        std::free(img);
        if (a2_image_save(0, p.c_str(), NEW.data(), NEW.size())) ::_exit(5);
        ::_exit(a2_file_last().fault == A2FileFault::read_only && a2_file_last().err == EACCES ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges to uid 65534 here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: load failed, 5: save went through, 6: other reason";
    EXPECT_EQ(a2test::read_file(p), OLD);
    EXPECT_EQ(leftovers(), 0);
}

// Owner and group are kept where the process may set them.
TEST_F(FileLayer, OwnerAndGroupAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: only root can give a file another owner";
    const std::string p = put("owned.dsk", OLD, 0600);
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(load(0, p));
    // A new file made by root belongs to root, so the old owner survives only if the save carries
    // it over to the replacement.
    ASSERT_TRUE(a2_image_save(0, p.c_str(), NEW.data(), NEW.size())) << a2_file_reason(a2_file_last());
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// --- outputs -------------------------------------------------------------

struct OutputCase {
    const char *situation;
    std::function<std::string(FileLayer &)> arrange;
    // With keep set, an existing file makes the write fail with EEXIST instead of being replaced.
    bool keep;
    A2FileFault want;
    int want_err;
};

TEST_F(FileLayer, OutputsNeverLoseWhatWasThere) {
    const OutputCase cases[] = {
        {"a new name", [](FileLayer &t) { return t.dir.file("new.png"); }, false, A2FileFault::none, 0},
        {"an existing file", [](FileLayer &t) { return t.put("old.png", OLD, 0600); }, false, A2FileFault::none, 0},
        {"an existing file, keep", [](FileLayer &t) { return t.put("kept.png", OLD); }, true, A2FileFault::system,
         EEXIST},
        {"a read-only file", [](FileLayer &t) { return t.put("ro.png", OLD, 0444); }, false, A2FileFault::read_only,
         0},
        {"a directory",
         [](FileLayer &t) {
             fs::create_directory(t.dir.file("d.png"));
             return t.dir.file("d.png");
         },
         false, A2FileFault::directory, 0},
        {"a name in a missing directory", [](FileLayer &t) { return t.dir.file("no/such.png"); }, false,
         A2FileFault::system, ENOENT},
        {"a full disk under an existing file",
         [](FileLayer &t) {
             // The failing writer stays in place until the loop resets it right after the write.
             a2_file_set_write(a2test::write_half_then_enospc);
             return t.put("full.png", OLD);
         },
         false, A2FileFault::write, ENOSPC},
        {"a device that takes everything", [](FileLayer &) { return std::string("/dev/null"); }, false,
         A2FileFault::none, 0},
        {"a device that is full", [](FileLayer &) { return std::string("/dev/full"); }, false, A2FileFault::write,
         ENOSPC},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.situation);
        const std::string p = c.arrange(*this);
        struct stat before {};
        const bool existed = ::stat(p.c_str(), &before) == 0;
        // Only a regular file is read: /dev/full delivers zeros without end, so reading it whole
        // would not finish.
        const Bytes old = existed && S_ISREG(before.st_mode) ? a2test::read_file(p) : Bytes{};
        const bool ok = a2_file_write_output(p.c_str(), NEW.data(), NEW.size(), c.keep);
        a2_file_set_write(nullptr);
        EXPECT_EQ(ok, c.want == A2FileFault::none);
        EXPECT_EQ(a2_file_last().fault, c.want) << a2_file_reason(a2_file_last());
        if (c.want_err) {
            EXPECT_EQ(a2_file_last().err, c.want_err);
        }
        struct stat after {};
        const bool exists = ::stat(p.c_str(), &after) == 0;
        // Covers both directions: what was there must remain, and a failed write must not leave a
        // new file under the name.
        EXPECT_EQ(exists, existed || ok) << "nothing that was there is removed";
        if (existed) {
            // Compares the type bits alone. A rename into place would have turned the device into
            // a regular file.
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "a device stays a device";
        }
        if (existed && S_ISREG(before.st_mode)) {
            EXPECT_EQ(a2test::read_file(p), ok ? NEW : old);
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "the mode is kept";
        } else if (ok && !existed) {
            EXPECT_EQ(a2test::read_file(p), NEW);
        }
        EXPECT_EQ(leftovers(), 0);
    }
}

// A pipe is written straight into, and a reader sees the bytes.
TEST_F(FileLayer, OutputToAPipeIsWrittenDirectly) {
    const std::string p = dir.file("out.fifo");
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    // The reading end is opened first and without blocking. A writer's plain open waits for a
    // reader, and with no second thread here that would be forever.
    const int reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    held.push_back(reader);
    const std::string text = "A2_KEYBOARD = 0\n";
    EXPECT_TRUE(a2_file_check_output(p.c_str()));
    // The 16 bytes fit into the pipe's buffer, so the write returns before anyone has read them.
    ASSERT_TRUE(a2_file_write_output(p.c_str(), text.data(), text.size())) << a2_file_reason(a2_file_last());
    char buf[64] = {};
    // Getting exactly the text also shows that the check above put nothing into the pipe.
    EXPECT_EQ(::read(reader, buf, sizeof buf), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(std::string(buf), text);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The stream output (a trace): committed it replaces the file, dropped it
// leaves the old one; a full device shows at the commit.
TEST_F(FileLayer, StreamOutputs) {
    const std::string p = put("trace.txt", OLD);
    {
        // The inner block sets the lifetime of out: it ends without a commit, and the destructor
        // has to discard what was written.
        A2OutFile out;
        ASSERT_TRUE(out.open(p.c_str()));
        std::fputs("dropped\n", out.stream());
    }
    EXPECT_EQ(a2test::read_file(p), OLD) << "dropped without commit";
    EXPECT_EQ(leftovers(), 0);
    {
        A2OutFile out;
        ASSERT_TRUE(out.open(p.c_str()));
        std::fputs("line\n", out.stream());
        EXPECT_TRUE(out.commit()) << a2_file_reason(a2_file_last());
    }
    EXPECT_EQ(a2test::read_text(p), "line\n");
    {
        A2OutFile out;
        ASSERT_TRUE(out.open(p.c_str()));
        a2_file_set_write(a2test::write_half_then_enospc);
        // 10000 lines of 31 bytes are 310000 bytes, far beyond a stdio buffer. The write therefore
        // fails in the middle of the loop, where nobody looks, and commit must still report it.
        for (int i = 0; i < 10000; i++) std::fputs("0300-   A9 00       LDA   #$00\n", out.stream());
        EXPECT_FALSE(out.commit());
        a2_file_set_write(nullptr);
        // The reason must outlast the reset of the hook, as it is read only afterwards.
        EXPECT_EQ(a2_file_last().err, ENOSPC);
    }
    EXPECT_EQ(a2test::read_text(p), "line\n") << "a full disk leaves the last trace";
    EXPECT_EQ(leftovers(), 0);
    {
        A2OutFile out;
        ASSERT_TRUE(out.open("/dev/full"));
        // A device is written directly and has no old contents to protect, but the error must
        // reach commit in the same way.
        for (int i = 0; i < 10000; i++) std::fputs("0300-   A9 00       LDA   #$00\n", out.stream());
        EXPECT_FALSE(out.commit());
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileLayer, OutputChecksBeforeARun) {
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {dir.file("new.bin"), true},
        {put("exists.bin", OLD), true},
        {put("ro.bin", OLD, 0444), false},
        {dir.path(), false},
        {dir.file("missing/x.bin"), false},
        {"/dev/null", true},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(a2_file_check_output(c.path.c_str()), c.ok) << c.path;
        // Asked in every round, so neither the check of new.bin nor a later one may leave the file
        // behind.
        EXPECT_FALSE(fs::exists(dir.file("new.bin"))) << "a check creates nothing";
    }
}

// --- names ---------------------------------------------------------------

TEST(FileShown, NamesCannotForgeOutput) {
    // A raw newline in a name could fake a line of output and an escape byte could steer the
    // terminal, so such bytes are shown as text. The backslash is doubled to keep this
    // unambiguous: a real newline shows as \n, a backslash followed by n as \\n. Valid UTF-8
    // passes unless it codes a control character, as C2 9B does; bytes that form no valid sequence
    // are shown one by one in hex.
    struct Case {
        const char *name;
        const char *shown;
    } cases[] = {
        {"plain.dsk", "plain.dsk"},
        {"two\nlines.dsk", "two\\nlines.dsk"},
        {"esc\x1b[31mred.dsk", "esc\\x1B[31mred.dsk"},
        {"bell\a.dsk", "bell\\x07.dsk"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xC3\xA9.dsk", "caf\xC3\xA9.dsk"},      // UTF-8 kept
        {"bad\xFF\xFE.dsk", "bad\\xFF\\xFE.dsk"},    // not UTF-8
        {"cut\xC3", "cut\\xC3"},                     // a sequence cut short
        {"over\xC0\xAF", "over\\xC0\\xAF"},          // overlong '/'
        {"c1\xC2\x9B", "c1\\xC2\\x9B"},              // C1 CSI
        {"del\x7F", "del\\x7F"},
    };
    for (const Case &c : cases) EXPECT_EQ(a2_file_shown(c.name), c.shown) << c.shown;
    // A null name gives a fixed text, so a message can be built without testing the pointer first.
    EXPECT_EQ(a2_file_shown(nullptr), "(none)");
}

}  // namespace
