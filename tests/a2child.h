// a2child.h - running a built program as a child process: in a working
// directory, its standard output and error kept, optionally as another
// user, killed if it blocks.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "a2test.h"

namespace a2test {

struct RunResult {
  int status = -1;  // the exit status; -1 when it was killed or never ran
  std::string out, err;
};

// The status of a child that could not drop its rights to the other user.
constexpr int CANNOT_BECOME_USER = 126;
// The status of a child that could not enter cwd, open its output files or
// run the program.
constexpr int CANNOT_START = 127;

// Runs the program at `path` with `args` in `cwd`. With a user id the child
// becomes that user first (the parent must be root): the program, and all
// it reads, must be where that user can reach (see SharedDir). A run that
// blocks is killed after a minute and shows as status -1.
inline RunResult run_program(const std::string &path, const std::vector<std::string> &args,
                             const std::string &cwd, int as_uid = -1) {
  TempDir io("a2child_io");
  const std::string out = io.file("out"), err = io.file("err");
  std::vector<char *> argv{const_cast<char *>(path.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(CANNOT_START);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) ::_exit(CANNOT_START);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (as_uid >= 0) {
      const auto id = static_cast<uid_t>(as_uid);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0)
        ::_exit(CANNOT_BECOME_USER);
    }
    ::alarm(60);
    ::execv(path.c_str(), argv.data());
    ::_exit(CANNOT_START);
  }
  RunResult r;
  int st = 0;
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = read_text(out);
  r.err = read_text(err);
  return r;
}

}  // namespace a2test
