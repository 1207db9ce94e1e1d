// a2e.cpp - the desktop front end's entry: the command line, then the
// window's loop until quit.
#include <cstdio>
#include <string>

#include "a2e_app.h"
#include "a2e_options.h"

using namespace a2e;

int main(int argc, char *argv[]) {
  Options opt;
  std::string err;
  if (!parse_options(argc, argv, opt, err)) {
    std::fprintf(stderr, "a2e: %s (a2e --help lists the options)\n", err.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  for (const std::string &note : opt.notes) std::fprintf(stderr, "a2e: %s\n", note.c_str());
  App app(opt);
  int status = 0;
  if (!app.start(status)) return status;
  return app.run();
}
