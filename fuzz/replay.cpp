// replay.cpp - runs a fuzz target over its kept inputs as an ordinary test,
// so every build (and the sanitizer build) replays the seeds and the inputs
// that once found a fault, without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs(const char *kind) {
    std::vector<fs::path> v;
    const fs::path dir = fs::path(A2_SOURCE_DIR) / "fuzz" / kind / A2_FUZZ_TARGET;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
}

void replay(const char *kind) {
    const std::vector<fs::path> files = inputs(kind);
    ASSERT_FALSE(files.empty()) << "no inputs under fuzz/" << kind << "/" << A2_FUZZ_TARGET;
    for (const fs::path &p : files) {
        std::ifstream f(p, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                         std::istreambuf_iterator<char>());
        // A broken invariant aborts the target: the name shows which input.
        std::fprintf(stderr, "replaying %s\n", p.string().c_str());
        // libFuzzer never passes a null pointer, not even for no bytes.
        static const uint8_t none = 0;
        const uint8_t *data = bytes.empty() ? &none : bytes.data();
        EXPECT_EQ(LLVMFuzzerTestOneInput(data, bytes.size()), 0) << p;
    }
}

}  // namespace

TEST(A2_FUZZ_SUITE, Seeds) { replay("corpus"); }

TEST(A2_FUZZ_SUITE, Regressions) {
    if (inputs("regress").empty()) GTEST_SKIP() << "no fault found so far";
    replay("regress");
}
