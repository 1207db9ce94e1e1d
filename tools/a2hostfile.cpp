// a2hostfile.cpp - host folders and locks for the image tools.
#include "a2hostfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Cuts at the last slash: "disks/a.dsk" gives "disks", and "/a.dsk" gives "/" where the plain cut
// would be empty.
std::string a2_host_dir_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

A2HeldLock::~A2HeldLock() {
    if (fd_ >= 0) ::close(fd_);
}

// Takes over fd: the destructor or the next hold closes it, which drops its lock.
void A2HeldLock::hold(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool a2_host_lock_free(const char *path, A2HeldLock *keep) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;
    // Only a would-block failure counts as held; if flock fails otherwise, the file is reported
    // free.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN);
    if (held || keep == nullptr) {
        ::close(fd);  // closing lets go of a lock taken here
        return !held;
    }
    keep->hold(fd);
    return true;
}

bool A2ScratchDir::make(const std::string &beside, const char *stem, int &err) {
    std::string tmpl = a2_host_dir_of(beside) + "/." + stem + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        err = errno;
        return false;
    }
    dir_ = buf.data();
    return true;
}

A2ScratchDir::~A2ScratchDir() {
    if (dir_.empty()) return;
    if (DIR *d = ::opendir(dir_.c_str())) {
        // rmdir needs an empty folder, and unlink here clears files, not subfolders.
        while (const dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((dir_ + "/" + e->d_name).c_str());
        ::closedir(d);
    }
    ::rmdir(dir_.c_str());
}
