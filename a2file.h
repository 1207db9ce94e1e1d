// a2file.h - the one file layer: every disk image load and save, every dump,
// screenshot and trace goes through it.
//
// Loads: a name that is not a regular file (a directory, a FIFO, a device)
// is refused before it is opened, so nothing blocks on a pipe; a file too
// large for its drive is refused with its size, never cut.
//
// Image saves (a2_file_save, a2_image_save): the data goes to a temporary
// file made exclusively beside the target (O_EXCL | O_NOFOLLOW, mode 0600,
// a name no other program uses), is flushed to the medium, takes the old
// file's mode and, where the process may, its owner and group, and is then
// renamed over the target; the directory is flushed after. A power cut
// leaves the old or the new image, never a torn one. A symbolic link is
// followed and stays a link. Refused, with the old file untouched: a target
// that is not a regular file, a read-only file, a file with more than one
// hard link (the rename would split the links), and for a loaded image a
// file another process holds or that changed on disk since it was loaded.
//
// An image loaded through a2_image_load is held open with an advisory lock
// (flock) in one of four slots (floppy drives 1 and 2, hard disk units 1
// and 2); a save moves the lock to the new file before the rename. One file
// in two slots at once is refused. Temporaries a killed save left behind
// are removed when their image is next loaded.
//
// Outputs (a2_file_write_output, A2OutFile): a regular file or a new name
// is written through a temporary file and a rename, so a failure leaves
// what was there; a device or a pipe is written directly and never
// removed or truncated. Every write and the close are checked.
//
// Every call leaves its outcome in a2_file_last(); a2_file_reason words it
// and a2_file_shown makes a file name safe to print.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Holds an open file and closes it however the caller leaves. The one
// closer of the tree: every FILE * owner uses it.
struct a2_file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using a2_file_ptr = std::unique_ptr<std::FILE, a2_file_closer>;

// Why a file operation failed.
enum class A2FileFault {
    none,
    system,       // the system refused: errno in A2FileStatus::err
    path,         // empty, or too long for a path field (A2_PATH_MAX)
    directory,    // a directory where a file was wanted
    not_regular,  // a FIFO, a device or a socket
    empty,        // no bytes where some are needed
    too_large,    // longer than its drive or unit can hold (size in the status)
    read_only,    // the file's mode or the process's rights forbid writing
    linked,       // more than one hard link: a replace would split them
    changed,      // changed on disk since it was loaded
    locked,       // held by another process
    same_image,   // already in another slot (other_slot in the status)
    shorter,      // the save would be shorter than the file on disk
    no_memory,
    write,        // a write failed: errno in err (ENOSPC for a full disk)
};

struct A2FileStatus {
    A2FileFault fault = A2FileFault::none;
    int err = 0;          // errno for system and write faults
    uint64_t size = 0;    // the file's size for too_large
    int other_slot = -1;  // for same_image
    bool ok() const { return fault == A2FileFault::none; }
};

// The outcome of the last call into the layer.
const A2FileStatus &a2_file_last();
// One phrase for a status, e.g. "is a directory", "No space left on device".
std::string a2_file_reason(const A2FileStatus &s);
// name with control characters, bytes that are not UTF-8 and backslashes
// written as \n, \xNN, \\, so that a name cannot forge a line of output.
std::string a2_file_shown(const char *name);

// The write every save and output goes through: a test puts a failing one
// here to play a full disk. Null puts the system's write back.
using a2_file_write_fn = ssize_t (*)(int fd, const void *data, size_t len);
void a2_file_set_write(a2_file_write_fn fn);

// True when path fits a path field of A2_PATH_MAX bytes with its terminator.
bool a2_path_fits(const char *path);

// ---------------------------------------------------------------------------
// Inputs

// Checks that path names a regular file of at least min_size bytes and at
// most max_size, without opening it.
bool a2_file_check_input(const char *path, uint64_t min_size, uint64_t max_size);
// Opens a checked input for reading; null, with the reason, when refused.
a2_file_ptr a2_file_open_input(const char *path, uint64_t min_size, uint64_t max_size);

// ---------------------------------------------------------------------------
// Disk images

constexpr int A2_FILE_FLOPPY1 = 0;
constexpr int A2_FILE_HARD1 = 2;
constexpr int A2_FILE_SLOTS = 4;
// What a slot takes: a floppy file up to the size of a nibble image (an
// empty or short one fills the front), a hard disk file of 1 byte to 2 GB
// (the unit's length is an int).
constexpr uint64_t A2_FILE_FLOPPY_MAX = 232960;
constexpr uint64_t A2_FILE_HARD_MIN = 1;
constexpr uint64_t A2_FILE_HARD_MAX = 2147483647;

// Memory for an image of size bytes (zeroed), or null, and its release.
using a2_image_alloc_fn = unsigned char *(*)(size_t size);
using a2_image_free_fn = void (*)(unsigned char *image);

// Whether path would load into slot: a regular file of the slot's sizes
// that no other slot holds. Opens nothing.
bool a2_image_check(int slot, const char *path, uint64_t max_size = 0);
// Loads path into slot, checked as above. On success *data is the
// allocation (the caller's), *size the file's length, and the slot holds
// the file in place of what it held before; on failure the slot is as it was.
// max_size, when not 0, takes the place of the slot's largest size (an
// image in a container, such as a WOZ file, is larger than its disk).
bool a2_image_load(int slot, const char *path, a2_image_alloc_fn alloc, a2_image_free_fn release,
                   unsigned char **data, size_t *size, uint64_t max_size = 0);
// Saves an image of the slot to path (see above). A slot that holds no file
// (an image put in place by other means) saves as a2_file_save does.
bool a2_image_save(int slot, const char *path, const unsigned char *data, size_t len);
// The length of the file as the slot loaded or last saved it; 0 for none.
uint64_t a2_image_size(int slot);
// Lets go of the slot's file and its lock.
void a2_image_release(int slot);
// Exchanges what two slots hold (a swap of the floppy drives).
void a2_image_swap(int a, int b);

// Writes len bytes to path as a saved image, without a slot.
bool a2_file_save(const char *path, const unsigned char *data, size_t len);

// ---------------------------------------------------------------------------
// Outputs

// Checks, before a run, that path can be written: an existing regular file
// that may be written or a new name in a writable directory, or a device or
// pipe that may be written. Creates nothing.
bool a2_file_check_output(const char *path);

// Writes len bytes to path as an output (see above). With keep, an
// existing name is never replaced: the write then fails.
bool a2_file_write_output(const char *path, const void *data, size_t len, bool keep = false);

// A stream output (a trace): open, write through stream(), commit.
// Dropped without commit, a temporary file is removed and a device left.
class A2OutFile {
public:
    A2OutFile() = default;
    ~A2OutFile();
    A2OutFile(const A2OutFile &) = delete;
    A2OutFile &operator=(const A2OutFile &) = delete;

    bool open(const char *path);
    std::FILE *stream() const { return stream_.get(); }
    // Flushes, checks every write, and puts the file in place.
    bool commit();

private:
    a2_file_ptr stream_;
    int fd_ = -1;         // the stream's descriptor, closed with it
    std::string target_;  // the file to replace; empty when written directly
    std::string temp_;
    mode_t mode_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool existed_ = false;
};
