// a2file.cpp - the file layer: checked loads, safe saves, locks, outputs.
#include "a2file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "a2vars.h"

namespace {

A2FileStatus g_last;
a2_file_write_fn g_write = nullptr;

bool fail_(A2FileFault f, int err = 0) {
    g_last = A2FileStatus{};
    g_last.fault = f;
    g_last.err = err;
    return false;
}

bool ok_() {
    g_last = A2FileStatus{};
    return true;
}

bool fail_errno_() { return fail_(A2FileFault::system, errno != 0 ? errno : EIO); }

// Owns a descriptor.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    void reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// The whole buffer through the seam; a write that moves nothing counts as
// an I/O error rather than looping for ever.
bool write_all_(int fd, const void *data, size_t len) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (len > 0) {
        const ssize_t n = g_write ? g_write(fd, p, len) : ::write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_(A2FileFault::write, errno != 0 ? errno : EIO);
        }
        if (n == 0) return fail_(A2FileFault::write, EIO);
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

mode_t umask_() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

std::string dir_of_(const std::string &p) {
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string base_of_(const std::string &p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The file a replace acts on: a symbolic link is followed, so the link
// itself stays. False when a link leads nowhere.
bool resolve_(const char *path, std::string &target) {
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = ::realpath(path, nullptr);
        if (real == nullptr) return fail_errno_();
        target = real;
        std::free(real);
        return true;
    }
    target = path;
    return true;
}

// Temporaries are named ".NAME.PID.NNNNNNNN.a2tmp" beside NAME: hidden, and
// marked with the process that made them so that a later load knows a
// stale one. A name too long for that keeps its front.
constexpr size_t TEMP_BASE_MAX = 180;
constexpr const char *TEMP_SUFFIX = ".a2tmp";

std::string temp_prefix_(const std::string &target) {
    std::string base = base_of_(target);
    if (base.size() > TEMP_BASE_MAX) base.resize(TEMP_BASE_MAX);
    return "." + base + ".";
}

uint32_t temp_random_() {
    static uint32_t counter = 0;
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    uint32_t x = static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(ts.tv_sec) << 7) ^
                 (++counter * 0x9E3779B9u) ^ (static_cast<uint32_t>(::getpid()) << 16);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

// A new file beside target, made exclusively: an existing name of any kind
// (a link, another process's temporary) is never opened.
int make_temp_(const std::string &target, std::string &temp) {
    const std::string dir = dir_of_(target), prefix = temp_prefix_(target);
    for (int tries = 0; tries < 100; tries++) {
        char tail[40];
        std::snprintf(tail, sizeof tail, "%ld.%08x%s", static_cast<long>(::getpid()),
                      static_cast<unsigned>(temp_random_()), TEMP_SUFFIX);
        temp = dir + "/" + prefix + tail;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            fail_errno_();
            return -1;
        }
    }
    fail_(A2FileFault::system, EEXIST);
    return -1;
}

// Removes temporaries of target whose process is gone (a killed save).
void clean_stale_(const std::string &target) {
    const std::string dir = dir_of_(target), prefix = temp_prefix_(target);
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const struct dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + std::strlen(TEMP_SUFFIX) || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (name.compare(name.size() - std::strlen(TEMP_SUFFIX), std::string::npos, TEMP_SUFFIX) != 0) continue;
        // PID '.' 8 hex digits
        const char *p = name.c_str() + prefix.size();
        char *end = nullptr;
        const long pid = std::strtol(p, &end, 10);
        if (end == p || *end != '.' || pid <= 0) continue;
        const char *hex = end + 1;
        bool hex_ok = std::strlen(hex) == 8 + std::strlen(TEMP_SUFFIX);
        for (int i = 0; hex_ok && i < 8; i++) hex_ok = std::isxdigit(static_cast<unsigned char>(hex[i])) != 0;
        if (!hex_ok) continue;
        const bool gone = pid == static_cast<long>(::getpid()) ||
                          (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!gone) continue;
        const std::string full = dir + "/" + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
    ::closedir(d);
}

// The directory entry of a rename, flushed. Some file systems cannot sync
// a directory; the rename stands either way.
void sync_dir_(const std::string &target) {
    Fd d(::open(dir_of_(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
}

// Gives a finished temporary file the old file's owner, group and mode
// (a new file: what the umask leaves of 0666). Owner and group only where
// the process may: a normal user keeps the group at most.
void take_identity_(int fd, bool existed, const struct stat &old) {
    if (existed) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Left with the process's own: the data matters more.
            }
        }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~umask_());
    }
}

// After a failure: the temporary goes, the failure's reason stays.
bool drop_temp_(const std::string &temp) {
    const A2FileStatus why = g_last;
    ::unlink(temp.c_str());
    g_last = why;
    return false;
}

// A written temporary takes the target's mode, owner and group and reaches
// the disk before it may replace the target.
bool seal_temp_(int fd, bool existed, const struct stat &old) {
    take_identity_(fd, existed, old);
    if (::fsync(fd) != 0) return fail_(A2FileFault::write, errno);
    return true;
}

// A new temporary beside target holding data, sealed; -1, with nothing
// left behind, when it cannot be made whole.
int write_temp_(const std::string &target, const void *data, size_t len, bool existed, const struct stat &old,
                 std::string &temp) {
    Fd out(make_temp_(target, temp));
    if (out.fd < 0) return -1;
    if (!write_all_(out.fd, data, len) || !seal_temp_(out.fd, existed, old)) {
        out.reset();
        drop_temp_(temp);
        return -1;
    }
    return out.release();
}

// The refusals shared by image saves and outputs for an existing regular
// file: no write bit, or no right to write it.
bool writable_regular_(const std::string &target, const struct stat &st) {
    if ((st.st_mode & 0222) == 0) return fail_(A2FileFault::read_only);
    Fd probe(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (probe.fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)
            return fail_(A2FileFault::read_only, errno);
        return fail_errno_();
    }
    return true;
}

bool same_time_(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// ---------------------------------------------------------------------------
// Slots

struct Held {
    int fd = -1;  // open on the file as loaded or last saved, for the lock
    bool locked = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
};

Held g_slots[A2_FILE_SLOTS];

bool valid_slot_(int slot) { return slot >= 0 && slot < A2_FILE_SLOTS; }

void release_(Held &h) {
    if (h.fd >= 0) ::close(h.fd);  // closing drops the lock
    h = Held{};
}

void note_(Held &h, int fd, const struct stat &st, bool locked) {
    h.fd = fd;
    h.locked = locked;
    h.dev = st.st_dev;
    h.ino = st.st_ino;
    h.size = st.st_size;
    h.mtime = st.st_mtim;
}

// flock, where the file system offers it: one that cannot lock at all
// counts as held, so it does not refuse every save.
bool try_lock_(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    return !(errno == EWOULDBLOCK || errno == EAGAIN);
}

// The checks of a path that is to be read, without opening it.
bool check_input_(const char *path, uint64_t min_size, uint64_t max_size, struct stat &st) {
    if (path == nullptr || path[0] == '\0') return fail_(A2FileFault::path);
    if (::stat(path, &st) != 0) {
        // A file too large for a 32-bit off_t.
        if (errno == EOVERFLOW) return fail_(A2FileFault::too_large);
        return fail_errno_();
    }
    if (S_ISDIR(st.st_mode)) return fail_(A2FileFault::directory);
    if (!S_ISREG(st.st_mode)) return fail_(A2FileFault::not_regular);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > max_size) {
        fail_(A2FileFault::too_large);
        g_last.size = size;
        return false;
    }
    if (size < min_size) return fail_(A2FileFault::empty);
    return true;
}

// Opens a checked input; O_NONBLOCK so that a FIFO put in its place since
// the check cannot block the open, and the open file checked again.
int open_input_(const char *path, const struct stat &want) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail_errno_();
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != want.st_dev || st.st_ino != want.st_ino) {
        ::close(fd);
        fail_(A2FileFault::not_regular);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The safe replace of target by data. held, when given, is the slot's file.
bool save_(const char *path, const unsigned char *data, size_t len, Held *held) {
    if (path == nullptr || path[0] == '\0') return fail_(A2FileFault::path);
    std::string target;
    if (!resolve_(path, target)) return false;
    struct stat old {};
    bool existed = false;
    if (::lstat(target.c_str(), &old) == 0) {
        existed = true;
        if (S_ISDIR(old.st_mode)) return fail_(A2FileFault::directory);
        if (!S_ISREG(old.st_mode)) return fail_(A2FileFault::not_regular);
        if (!writable_regular_(target, old)) return false;
        if (old.st_nlink > 1) return fail_(A2FileFault::linked);
    } else if (errno != ENOENT) {
        return fail_errno_();
    }
    if (held != nullptr && held->fd >= 0) {
        // Another process may have saved since: its file must not be lost.
        // A file removed meanwhile is made again: that loses nobody's work.
        if (existed && (old.st_dev != held->dev || old.st_ino != held->ino || old.st_size != held->size ||
            !same_time_(old.st_mtim, held->mtime)))
            return fail_(A2FileFault::changed);
        if (!held->locked) {
            if (!try_lock_(held->fd)) return fail_(A2FileFault::locked);
            held->locked = true;
        }
        if (static_cast<uint64_t>(len) < static_cast<uint64_t>(held->size)) return fail_(A2FileFault::shorter);
    }
    std::string temp;
    Fd out(write_temp_(target, data, len, existed, old, temp));
    if (out.fd < 0) return false;
    // The lock goes with the new file before anyone can open it by name.
    const bool locked = held != nullptr && try_lock_(out.fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        fail_errno_();
        return drop_temp_(temp);
    }
    sync_dir_(target);
    if (held != nullptr) {
        struct stat now;
        if (::fstat(out.fd, &now) == 0) {
            release_(*held);
            note_(*held, out.release(), now, locked);
        }
    }
    return ok_();
}

// An output's target: refused when a directory; direct when a device or a
// pipe; otherwise replaced. st is the target's when it exists.
enum class OutKind { replace, direct };

bool output_target_(const char *path, bool keep, std::string &target, OutKind &kind, struct stat &st,
                     bool &existed) {
    if (path == nullptr || path[0] == '\0') return fail_(A2FileFault::path);
    if (!resolve_(path, target)) return false;
    existed = false;
    kind = OutKind::replace;
    if (::stat(target.c_str(), &st) == 0) {
        existed = true;
        if (keep) return fail_(A2FileFault::system, EEXIST);
        if (S_ISDIR(st.st_mode)) return fail_(A2FileFault::directory);
        if (!S_ISREG(st.st_mode)) {
            kind = OutKind::direct;
            return true;
        }
        return writable_regular_(target, st);
    }
    if (errno != ENOENT) return fail_errno_();
    return true;
}

int open_direct_(const std::string &target) {
    // Never created, never truncated: a device or a pipe as it is.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail_errno_();
    return fd;
}

// Puts a finished temporary output in place: with keep, link() so that a
// name that appeared meanwhile is not replaced either.
bool place_(const std::string &temp, const std::string &target, bool keep) {
    if (keep) {
        if (::link(temp.c_str(), target.c_str()) == 0) {
            ::unlink(temp.c_str());
            return true;
        }
        // A file system without hard links (FAT): the name is checked, then
        // taken by a rename.
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return fail_errno_();
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) return fail_(A2FileFault::system, EEXIST);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail_errno_();
    return true;
}

#ifdef __GLIBC__
// Stream outputs write through the seam as well.
ssize_t cookie_write_(void *cookie, const char *buf, size_t len) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    if (!write_all_(fd, buf, len)) {
        errno = g_last.err;
        return -1;
    }
    return static_cast<ssize_t>(len);
}
int cookie_close_(void *cookie) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }
#endif

std::FILE *stream_of_fd_(int fd) {
#ifdef __GLIBC__
    cookie_io_functions_t io{};
    io.write = cookie_write_;
    io.close = cookie_close_;
    return ::fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "wb", io);
#else
    return ::fdopen(fd, "wb");
#endif
}

}  // namespace

const A2FileStatus &a2_file_last() { return g_last; }

std::string a2_file_reason(const A2FileStatus &s) {
    switch (s.fault) {
    case A2FileFault::none: return "no error";
    case A2FileFault::system: return std::strerror(s.err);
    case A2FileFault::path: return "empty name, or longer than " + std::to_string(A2_PATH_MAX - 1) + " characters";
    case A2FileFault::directory: return "is a directory";
    case A2FileFault::not_regular: return "not a regular file (a pipe, device or socket)";
    case A2FileFault::empty: return "empty file";
    case A2FileFault::too_large:
        if (s.size == 0) return "too large for this system";
        return "too large: " + std::to_string(s.size) + " bytes";
    case A2FileFault::read_only:
        return s.err != 0 ? std::string("read-only: ") + std::strerror(s.err) : "read-only file (no write permission bits)";
    case A2FileFault::linked: return "has more than one hard link; replacing it would split them";
    case A2FileFault::changed: return "changed on disk since it was loaded; not overwritten";
    case A2FileFault::locked: return "in use by another process";
    case A2FileFault::same_image:
        return s.other_slot >= A2_FILE_HARD1
                   ? "already loaded as hard disk unit " + std::to_string(s.other_slot - A2_FILE_HARD1 + 1)
                   : "already in floppy drive " + std::to_string(s.other_slot - A2_FILE_FLOPPY1 + 1);
    case A2FileFault::shorter: return "the image is shorter than the file; not overwritten";
    case A2FileFault::no_memory: return "not enough memory";
    case A2FileFault::write: return std::string("write failed: ") + std::strerror(s.err);
    }
    return "unknown error";
}

std::string a2_file_shown(const char *name) {
    if (name == nullptr) return "(none)";
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(name);
    auto hex = [&out](unsigned c) {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02X", c & 0xFF);
        out += b;
    };
    while (*p) {
        const unsigned c = *p;
        if (c == '\\') {
            out += "\\\\";
            p++;
        } else if (c == '\n') {
            out += "\\n";
            p++;
        } else if (c == '\r') {
            out += "\\r";
            p++;
        } else if (c == '\t') {
            out += "\\t";
            p++;
        } else if (c < 0x20 || c == 0x7F) {
            hex(c);
            p++;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            p++;
        } else {
            // One UTF-8 sequence, shortest form, no surrogates, no C1 controls.
            int n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? (c <= 0xEF ? 2 : 0) : c >= 0xC2 && c <= 0xDF ? 1 : 0;
            uint32_t cp = n == 3 ? c & 0x07 : n == 2 ? c & 0x0F : c & 0x1F;
            bool good = n > 0;
            for (int i = 1; good && i <= n; i++) {
                if ((p[i] & 0xC0) != 0x80) good = false;
                else cp = (cp << 6) | (p[i] & 0x3F);
            }
            if (good) {
                const uint32_t least = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
                good = cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && !(cp >= 0x80 && cp < 0xA0) &&
                       cp != 0x2028 && cp != 0x2029;
            }
            if (good) {
                out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(n) + 1);
                p += n + 1;
            } else {
                hex(c);
                p++;
            }
        }
    }
    return out;
}

void a2_file_set_write(a2_file_write_fn fn) { g_write = fn; }

bool a2_path_fits(const char *path) {
    return path != nullptr && std::strlen(path) < static_cast<size_t>(A2_PATH_MAX);
}

bool a2_file_check_input(const char *path, uint64_t min_size, uint64_t max_size) {
    struct stat st;
    return check_input_(path, min_size, max_size, st) && ok_();
}

a2_file_ptr a2_file_open_input(const char *path, uint64_t min_size, uint64_t max_size) {
    struct stat st;
    if (!check_input_(path, min_size, max_size, st)) return nullptr;
    Fd fd(open_input_(path, st));
    if (fd.fd < 0) return nullptr;
    std::FILE *f = ::fdopen(fd.fd, "rb");
    if (f == nullptr) {
        fail_errno_();
        return nullptr;
    }
    fd.release();
    ok_();
    return a2_file_ptr(f);
}

// The checks of a load into slot; st receives the file's.
bool check_image_(int slot, const char *path, struct stat &st, uint64_t max_override = 0) {
    if (!valid_slot_(slot)) return fail_(A2FileFault::path);
    if (!a2_path_fits(path)) return fail_(A2FileFault::path);
    const bool hard = slot >= A2_FILE_HARD1;
    uint64_t max_size = hard ? A2_FILE_HARD_MAX : A2_FILE_FLOPPY_MAX;
    if (max_override != 0) max_size = max_override;
    if (max_size > static_cast<uint64_t>(SIZE_MAX / 2)) max_size = SIZE_MAX / 2;
    if (!check_input_(path, hard ? A2_FILE_HARD_MIN : 0, max_size, st)) return false;
    for (int other = 0; other < A2_FILE_SLOTS; other++) {
        const Held &h = g_slots[other];
        if (other != slot && h.fd >= 0 && h.dev == st.st_dev && h.ino == st.st_ino) {
            fail_(A2FileFault::same_image);
            g_last.other_slot = other;
            return false;
        }
    }
    return true;
}

bool a2_image_check(int slot, const char *path, uint64_t max_size) {
    struct stat st;
    return check_image_(slot, path, st, max_size) && ok_();
}

bool a2_image_load(int slot, const char *path, a2_image_alloc_fn alloc, a2_image_free_fn release,
                   unsigned char **data, size_t *size, uint64_t max_size) {
    struct stat st;
    if (data == nullptr || size == nullptr || !check_image_(slot, path, st, max_size)) return false;
    Fd fd(open_input_(path, st));
    if (fd.fd < 0) return false;
    const size_t len = static_cast<size_t>(st.st_size);
    unsigned char *img = alloc(len);
    if (img == nullptr) return fail_(A2FileFault::no_memory);
    size_t got = 0;
    while (got < len) {
        const ssize_t n = ::read(fd.fd, img + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            release(img);
            return fail_(A2FileFault::system, e);
        }
        if (n == 0) break;  // cut short meanwhile: the rest stays zero
        got += static_cast<size_t>(n);
    }
    // The slot's old file goes first: a reload of the same file must be
    // able to take its lock again.
    release_(g_slots[slot]);
    const bool locked = try_lock_(fd.fd);
    struct stat now;
    if (::fstat(fd.fd, &now) != 0) now = st;
    note_(g_slots[slot], fd.release(), now, locked);
    clean_stale_(path);
    *data = img;
    *size = len;
    return ok_();
}

bool a2_image_save(int slot, const char *path, const unsigned char *data, size_t len) {
    if (!valid_slot_(slot)) return save_(path, data, len, nullptr);
    Held &h = g_slots[slot];
    return save_(path, data, len, h.fd >= 0 ? &h : nullptr);
}

uint64_t a2_image_size(int slot) {
    if (!valid_slot_(slot) || g_slots[slot].fd < 0) return 0;
    return static_cast<uint64_t>(g_slots[slot].size);
}

void a2_image_release(int slot) {
    if (valid_slot_(slot)) release_(g_slots[slot]);
}

void a2_image_swap(int a, int b) {
    if (!valid_slot_(a) || !valid_slot_(b) || a == b) return;
    const Held t = g_slots[a];
    g_slots[a] = g_slots[b];
    g_slots[b] = t;
}

bool a2_file_save(const char *path, const unsigned char *data, size_t len) { return save_(path, data, len, nullptr); }

bool a2_file_check_output(const char *path) {
    std::string target;
    OutKind kind;
    struct stat st;
    bool existed;
    if (!output_target_(path, false, target, kind, st, existed)) return false;
    if (kind == OutKind::direct) {
        if (::access(target.c_str(), W_OK) != 0) return fail_errno_();
        return ok_();
    }
    // A temporary file must be possible beside it.
    const std::string dir = dir_of_(target);
    struct stat ds;
    if (::stat(dir.c_str(), &ds) != 0) return fail_errno_();
    if (!S_ISDIR(ds.st_mode)) return fail_(A2FileFault::system, ENOTDIR);
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return fail_errno_();
    return ok_();
}

bool a2_file_write_output(const char *path, const void *data, size_t len, bool keep) {
    std::string target;
    OutKind kind;
    struct stat st;
    bool existed;
    if (!output_target_(path, keep, target, kind, st, existed)) return false;
    if (kind == OutKind::direct) {
        Fd fd(open_direct_(target));
        if (fd.fd < 0) return false;
        if (!write_all_(fd.fd, data, len)) return false;
        if (::close(fd.release()) != 0) return fail_(A2FileFault::write, errno);
        return ok_();
    }
    std::string temp;
    Fd out(write_temp_(target, data, len, existed, st, temp));
    if (out.fd < 0) return false;
    if (::close(out.release()) != 0) {
        fail_(A2FileFault::write, errno);
        return drop_temp_(temp);
    }
    if (!place_(temp, target, keep)) return drop_temp_(temp);
    sync_dir_(target);
    return ok_();
}

A2OutFile::~A2OutFile() {
    stream_.reset();
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool A2OutFile::open(const char *path) {
    std::string target;
    OutKind kind;
    struct stat st;
    bool existed;
    if (!output_target_(path, false, target, kind, st, existed)) return false;
    Fd fd;
    if (kind == OutKind::direct) {
        fd.reset(open_direct_(target));
        if (fd.fd < 0) return false;
    } else {
        fd.reset(make_temp_(target, temp_));
        if (fd.fd < 0) return false;
        target_ = target;
        existed_ = existed;
        mode_ = st.st_mode;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    }
    const int raw = fd.fd;
    stream_.reset(stream_of_fd_(raw));
    if (!stream_) {
        fail_errno_();
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    fd_ = fd.release();
    return ok_();
}

bool A2OutFile::commit() {
    if (!stream_) return fail_(A2FileFault::path);
    bool ok = std::fflush(stream_.get()) == 0 && !std::ferror(stream_.get());
    if (!ok && g_last.fault != A2FileFault::write) fail_(A2FileFault::write, errno != 0 ? errno : EIO);
    if (ok && !temp_.empty()) {
        struct stat old {};
        old.st_mode = mode_;
        old.st_uid = uid_;
        old.st_gid = gid_;
        ok = seal_temp_(fd_, existed_, old);
    }
    if (std::fclose(stream_.release()) != 0 && ok) ok = fail_(A2FileFault::write, errno != 0 ? errno : EIO);
    fd_ = -1;
    if (!temp_.empty()) {
        if (ok) ok = place_(temp_, target_, false);
        if (ok) sync_dir_(target_);
        else drop_temp_(temp_);
        temp_.clear();
    }
    return ok && ok_();
}
