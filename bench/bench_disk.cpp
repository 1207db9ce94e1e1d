// bench_disk.cpp - nibble stream throughput of the Disk II controller:
// reads through $C0EC on a DOS-order image (one 6-and-2 encoding per 416
// nibbles) and on a nibble image (a copy per 416 nibbles).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "a2disk.h"
#include "a2vars.h"

static double run(const char *name, int layout, long revolutions) {
    char path[] = "/tmp/a2bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    close(fd);
    a2_disk_reset();
    a2_load_disk(0, layout, path);
    std::remove(path);
    if (A2_DISK[0] == nullptr) return 0;
    for (int i = 0; i < A2_DISK_IMAGE_SIZE; i++)
        A2_DISK[0][i] = static_cast<unsigned char>(0x80 | (i * 7));
    unsigned sum = 0;
    const long n = revolutions * A2_DISK_TRACK_NIBBLES;
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < n; i++) sum += a2_disk_memacc(0xC0EC, 0);
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    std::printf("%-8s %ld nibbles  %.2f ns/nibble  (checksum %u)\n", name, n, ns, sum);
    a2_eject_disk(0);
    return ns;
}

int main(int argc, char **argv) {
    const long revs = argc > 1 ? std::atol(argv[1]) : 2000;
    run("dos", A2_DISK_LAYOUT_DOS, revs);
    run("prodos", A2_DISK_LAYOUT_PRODOS, revs);
    run("nibble", A2_DISK_LAYOUT_NIB, revs);
    return 0;
}
