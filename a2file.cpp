// a2file.cpp - safe saving of disk images and path checks.
#include "a2file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "a2vars.h"

namespace {
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
}  // namespace

bool a2_file_save(const char *path, const unsigned char *data, size_t len) {
    if (path == nullptr || path[0] == '\0') return false;
    const std::string tmp = std::string(path) + ".a2tmp";
    FILE *raw = std::fopen(tmp.c_str(), "wb");
    if (raw == nullptr) return false;
    FilePtr f(raw);
    bool ok = std::fwrite(data, 1, len, f.get()) == len;
    ok = (std::fflush(f.get()) == 0) && ok;
    // fclose reports the last write errors (a full disk shows up here).
    ok = (std::fclose(f.release()) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), path) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

bool a2_path_fits(const char *path) {
    return path != nullptr && std::strlen(path) < static_cast<size_t>(A2_PATH_MAX);
}
