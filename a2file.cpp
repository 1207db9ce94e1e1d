// a2file.cpp - safe saving of disk images and path checks.
#include "a2file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "a2vars.h"

namespace {
namespace fs = std::filesystem;

// The file a save replaces: a link is followed, so the link itself stays;
// anything but a regular file (a device such as /dev/null, a directory) is
// never replaced. Empty when the save must be refused.
std::string save_target(const char *path) {
    std::error_code ec;
    fs::path target(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::canonical(target, ec);
        if (ec) return {};
    }
    const fs::file_status st = fs::status(target, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return {};
    return target.string();
}
}  // namespace

bool a2_file_save(const char *path, const unsigned char *data, size_t len) {
    if (path == nullptr || path[0] == '\0') return false;
    const std::string target = save_target(path);
    if (target.empty()) return false;
    const std::string tmp = target + ".a2tmp";
    FILE *raw = std::fopen(tmp.c_str(), "wb");
    if (raw == nullptr) return false;
    a2_file_ptr f(raw);
    bool ok = std::fwrite(data, 1, len, f.get()) == len;
    ok = (std::fflush(f.get()) == 0) && ok;
    // fclose reports the last write errors (a full disk shows up here).
    ok = (std::fclose(f.release()) == 0) && ok;
    if (ok && std::rename(tmp.c_str(), target.c_str()) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

bool a2_path_fits(const char *path) {
    return path != nullptr && std::strlen(path) < static_cast<size_t>(A2_PATH_MAX);
}
