// main.cpp - the iipod program: start-up, then the loop for ever. It ends
// only through the quit action (the menu button by default). Without a
// display it ends at once with status 1: nothing ran.
#include <cstdint>

#include "iipod.h"

int main(int argc, char *argv[]) {
  int32_t vbl = 0;
  if (!a2_iipod_start(argc, argv)) return 1;
  a2_iipod_loop(&vbl, -1);
  return 0;
}
