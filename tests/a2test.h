// a2test.h - what the test programs share: a private temporary directory,
// whole-file reads and writes, a machine powered up from copies of the built
// ROM files, the text screen read back as strings, and running the
// processor until a condition holds, typing each key only once the program
// has taken the last one.
//
// Tests run in parallel processes, so every file a test makes lives in its
// own mkdtemp directory, removed with all it holds when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "65c02.h"
#include "a2disk.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2vars.h"
#include "a2video.h"

namespace a2test {

using Bytes = std::vector<uint8_t>;

// n bytes of a fixed pseudo-random stream: the same seed, the same bytes.
inline Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto &x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// A private directory under /tmp, made at construction and removed with
// everything in it when the owner goes.
class TempDir {
 public:
  explicit TempDir(const char *stem = "a2test") {
    std::string tmpl = std::string("/tmp/") + stem + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TempDir() { remove(); }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

  // Removes the directory now; the error of the removal, if any. A test
  // may have taken the owner's rights away, so they are given back first.
  std::error_code remove() {
    std::error_code ec;
    if (path_.empty()) return ec;
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ec);
    path_.clear();
    return ec;
  }

 private:
  std::string path_;
};

// A directory under /tmp that every user may enter, with copies of built
// files in it: a test that runs a program as another user runs the copy,
// since the checkout may lie where that user cannot go (a root user's home
// of mode 0700, a private temporary directory).
class SharedDir {
 public:
  SharedDir() : dir_("a2shared") { ok_ = dir_.ok() && ::chmod(dir_.path().c_str(), 0755) == 0; }
  bool ok() const { return ok_; }
  const std::string &path() const { return dir_.path(); }
  // Copies from into the directory under its own name, readable and
  // runnable by all; the copy's path, or "" when it cannot be made.
  std::string copy(const std::string &from) {
    if (!ok_) return "";
    const std::string to = dir_.file(std::filesystem::path(from).filename().string());
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || ::chmod(to.c_str(), 0755) != 0) return "";
    return to;
  }

 private:
  TempDir dir_;
  bool ok_ = false;
};

// The working directory moved to dir for as long as this lives, or until
// leave(). Start-up opens its ROM files by relative name.
class InDir {
 public:
  explicit InDir(const std::string &dir) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    old_ = cwd;
    in_ = chdir(dir.c_str()) == 0;
  }
  ~InDir() { leave(); }
  InDir(const InDir &) = delete;
  InDir &operator=(const InDir &) = delete;

  bool ok() const { return in_; }
  // Back to the old working directory; false if that failed.
  bool leave() {
    if (!in_) return true;
    in_ = false;
    return chdir(old_.c_str()) == 0;
  }

 private:
  std::string old_;
  bool in_ = false;
};

// Writes the whole file: fails if it cannot be made or written in full.
inline ::testing::AssertionResult write_file(const std::string &path, const void *data, size_t n) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return ::testing::AssertionFailure() << "cannot create " << path;
  const size_t put = n == 0 ? 0 : std::fwrite(data, 1, n, f);
  const bool closed = std::fclose(f) == 0;
  if (put != n || !closed)
    return ::testing::AssertionFailure() << path << ": " << put << " of " << n << " bytes written";
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult write_file(const std::string &path, const Bytes &data) {
  return write_file(path, data.data(), data.size());
}
inline ::testing::AssertionResult write_file(const std::string &path, const std::string &data) {
  return write_file(path, data.data(), data.size());
}

// The whole file; empty when it cannot be read.
inline Bytes read_file(const std::string &path) {
  Bytes out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}
inline std::string read_text(const std::string &path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

// Temporary files a save left in dir (names ending in .a2tmp).
inline int temp_leftovers(const std::string &dir) {
  int n = 0;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, ".a2tmp") == 0) n++;
  }
  return n;
}

// A write seam for the file layer that plays a disk filling up: each write
// puts down half of what it is given, and the last byte finds no room.
inline ssize_t write_half_then_enospc(int fd, const void *data, size_t len) {
  if (len > 1) return ::write(fd, data, len / 2);
  errno = ENOSPC;
  return -1;
}

// The ROM files start-up loads from its working directory.
constexpr const char *SYSTEM_ROM = A2_ROMS[A2_ROM_SYSTEM].file;
constexpr const char *DISK_ROM = A2_ROMS[A2_ROM_DISK2].file;
const std::vector<const char *> ALL_ROMS = [] {
  std::vector<const char *> v;
  for (const A2RomInfo &r : A2_ROMS) v.push_back(r.file);
  return v;
}();

// Copies a built ROM file into dir under its own name.
inline ::testing::AssertionResult copy_rom(const TempDir &dir, const char *name) {
  std::error_code ec;
  std::filesystem::copy_file(std::filesystem::path(A2_ROM_DIR) / name, dir.file(name),
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return ::testing::AssertionFailure() << name << ": " << ec.message();
  return ::testing::AssertionSuccess();
}

// Powers the machine up with a2_init(1) in dir, so that it loads the ROM
// files found there and no others, then goes back to the old directory.
inline ::testing::AssertionResult power_up(const TempDir &dir) {
  InDir in(dir.path());
  if (!in.ok()) return ::testing::AssertionFailure() << "cannot enter " << dir.path();
  a2_init(1);
  if (!in.leave()) return ::testing::AssertionFailure() << "cannot leave " << dir.path();
  return ::testing::AssertionSuccess();
}

// The whole machine, powered up in a private directory that holds copies of
// the named built ROM files only: a slot whose ROM file is not there stays
// empty. Drives are emptied before the directory goes.
class RomMachine : public ::testing::Test {
 protected:
  RomMachine(const char *stem, std::vector<const char *> roms) : dir(stem), roms_(std::move(roms)) {}

  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    for (const char *f : roms_) ASSERT_TRUE(copy_rom(dir, f));
    ASSERT_TRUE(power_up(dir));
  }
  void TearDown() override {
    for (int d = 0; d < 2; ++d) {
      a2_eject_disk(d);
      a2_eject_hdisk(d);
    }
  }

  TempDir dir;

 private:
  std::vector<const char *> roms_;
};

constexpr int TEXT_ROWS = 24;
constexpr int TEXT_COLS = 40;
constexpr int TEXT_PAGE1 = 0;        // page 1, main memory
constexpr int TEXT_INTERLEAVED = 2;  // page 1, 80 columns: aux and main bytes in turn

// Text row r of page 1 as plain characters, every column of it; 80 columns
// come from the interleaved page.
inline std::string text_row(int r, bool wide = false) {
  std::vector<unsigned char> buf(2 * TEXT_COLS * TEXT_ROWS);
  const int cols = wide ? 2 * TEXT_COLS : TEXT_COLS;
  a2_memcpy_text_buffer(buf.data(), wide ? TEXT_INTERLEAVED : TEXT_PAGE1);
  std::string s;
  for (int c = 0; c < cols; ++c) s += a2_char_strip_fmt(buf[static_cast<size_t>(r * cols + c)]);
  return s;
}

// The text screen, one string a row, trailing blanks dropped.
inline std::vector<std::string> screen(bool wide = false) {
  std::vector<unsigned char> buf(2 * TEXT_COLS * TEXT_ROWS);
  const int cols = wide ? 2 * TEXT_COLS : TEXT_COLS;
  a2_memcpy_text_buffer(buf.data(), wide ? TEXT_INTERLEAVED : TEXT_PAGE1);
  std::vector<std::string> rows;
  for (int r = 0; r < TEXT_ROWS; ++r) {
    std::string s;
    for (int c = 0; c < cols; ++c) s += a2_char_strip_fmt(buf[static_cast<size_t>(r * cols + c)]);
    s.erase(s.find_last_not_of(' ') + 1);
    rows.push_back(s);
  }
  return rows;
}

// The screen for a failure message, a bar before each row.
inline std::string dump(bool wide = false) {
  std::string s;
  for (const std::string &r : screen(wide)) s += "|" + r + "\n";
  return s;
}

// Runs instructions until pred holds, asked before each one; false once
// more than budget cycles have gone by. *cycles gets the cycles taken.
// The machine's own run loop does the stepping, pred as its step hook.
template <class Pred>
bool run_until(Pred pred, uint32_t budget, uint32_t *cycles = nullptr) {
  A2RunHooks hooks;
  hooks.ctx = &pred;
  hooks.step = [](void *ctx) -> bool { return (*static_cast<Pred *>(ctx))(); };
  const A2RunResult r = a2_run(budget == UINT32_MAX ? budget : budget + 1, 0, hooks);
  if (cycles != nullptr) *cycles = r.cycles;
  return r.stopped || pred();
}

// Types the keys one at a time, each once wait() has run the program to
// where it waits for a key with the latch empty; then waits once more.
template <class Wait>
::testing::AssertionResult type(const std::string &keys, Wait wait) {
  for (char k : keys) {
    ::testing::AssertionResult r = wait();
    if (!r) return r << " before key " << int(k);
    a2_key_down(k);
  }
  return wait();
}

}  // namespace a2test
