// main.cpp - the iipod program: start-up, then the loop for ever. It ends
// only through the quit action (an entry of the media menu). Without a
// display it ends at once with status 1: nothing ran; --help prints the
// options and ends with 0.
#include <cstdint>

#include "iipod.h"

int main(int argc, char *argv[]) {
  int32_t vbl = 0;
  const int start = a2_iipod_start(argc, argv);
  if (start == A2_START_DONE) return 0;   // --help
  if (start != A2_START_RUN) return 1;
  a2_iipod_loop(&vbl, -1);
  return 0;
}
