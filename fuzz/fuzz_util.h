// fuzz_util.h - what the fuzz targets share: a reader over the input bytes,
// a private scratch directory for image files, and the check that stops a
// run when an invariant breaks.
//
// Every file a target makes lives in one directory from mkdtemp, made on
// first use and removed with its files when the process ends; no target
// names any other path.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Stops the run so that libFuzzer (or the replay test) reports the input.
#define A2_FUZZ_CHECK(cond)                                                        \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, \
                         #cond);                                                   \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

namespace a2fuzz {

// Consumes the input front to back; past its end every read yields 0.
class Input {
public:
    Input(const uint8_t *p, size_t n) : p_(p), n_(n) {}
    bool empty() const { return n_ == 0; }
    size_t left() const { return n_; }
    uint8_t u8() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    unsigned u16() {
        const unsigned lo = u8();
        return lo | (static_cast<unsigned>(u8()) << 8);
    }
    // Up to n bytes, fewer when the input runs out.
    std::vector<uint8_t> bytes(size_t n) {
        if (n > n_) n = n_;
        std::vector<uint8_t> v(p_, p_ + n);
        p_ += n;
        n_ -= n;
        return v;
    }

private:
    const uint8_t *p_;
    size_t n_;
};

// The process's scratch directory, removed with all it holds when the
// process ends.
class ScratchDir {
public:
    static ScratchDir &get() {
        static ScratchDir dir;
        return dir;
    }
    bool ok() const { return !dir_.empty(); }
    const std::string &root() const { return dir_; }
    std::string path(const char *name) const { return dir_ + "/" + name; }
    ~ScratchDir() {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    ScratchDir() {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/a2fuzzXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) dir_ = buf.data();
    }
    std::string dir_;
};

inline bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0) && ok;
}

// Length of a file, or -1 when it does not exist.
inline long file_size(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    std::fclose(f);
    return n;
}

}  // namespace a2fuzz
