// a2hostfile.h - what the image tools share about host files: the folder a
// path lies in, another program's lock on an image, and a private scratch
// folder beside a file for trial images.
#pragma once

#include <string>

// The folder of path: "." for a bare name, "/" for one at the root.
std::string a2_host_dir_of(const std::string &path);

// An open file holding a lock, let go when it goes.
class A2HeldLock {
public:
    A2HeldLock() = default;
    ~A2HeldLock();
    A2HeldLock(const A2HeldLock &) = delete;
    A2HeldLock &operator=(const A2HeldLock &) = delete;
    void hold(int fd);

private:
    int fd_ = -1;
};

// False when another process holds path's lock (as an emulator holds each
// image it has loaded). Else the lock is taken into keep, or let go at once
// without one. A file that cannot be opened is left to the read or write to
// refuse.
bool a2_host_lock_free(const char *path, A2HeldLock *keep = nullptr);

// A private folder beside a file (a name starting with a dot and stem),
// removed with what it holds when it goes.
class A2ScratchDir {
public:
    A2ScratchDir() = default;
    ~A2ScratchDir();
    A2ScratchDir(const A2ScratchDir &) = delete;
    A2ScratchDir &operator=(const A2ScratchDir &) = delete;
    // Makes the folder; false with errno's value in err when it cannot.
    bool make(const std::string &beside, const char *stem, int &err);
    std::string file(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};
