// Whatever goes in comes out: synthetic inputs and real executables.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PayloadFile.h"
#include "TestFiles.h"

using Bytes = std::vector<unsigned char>;

namespace {

// The ASSERTs return from this helper alone, so after a failed input the caller goes on to its
// next one. Sizes are compared first, so a length mismatch shows as two numbers.
void ExpectRoundTrip(const Bytes& data, const std::string& name) {
    const Bytes stream = packer::CompressBytes(data.data(), data.size());
    Bytes back;
    ASSERT_TRUE(packer::DecompressBytes(stream.data(), stream.size(), back)) << name;
    ASSERT_EQ(back.size(), data.size()) << name;
    EXPECT_TRUE(back == data) << name;
}

TEST(RoundTrip, SyntheticInputs) {
    // The fixed seed makes every run test the same bytes; skewed draws from the generator after
    // random, so swapping the two loops changes both inputs.
    std::mt19937 rng(7);
    Bytes random(200000), skewed(400000), ramp(70000), blocks;
    for (auto& b : random) b = static_cast<unsigned char>(rng());
    for (auto& b : skewed) b = static_cast<unsigned char>(std::geometric_distribution<int>(0.3)(rng));
    // Each value fills 256 bytes, and the cast wraps: index 65536 gives 256, stored as 0, so
    // values 0 to 17 return after long absence.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<unsigned char>(i / 256);
    for (int v = 0; v < 256; ++v) blocks.insert(blocks.end(), 3000, static_cast<unsigned char>(v));

    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"one zero byte", {0}},
        {"one 0xFF byte", {0xFF}},
        {"one value a million times", Bytes(1000000, 0x41)},
        {"random bytes", random},
        {"skewed bytes", skewed},
        {"slow ramp: values come and go", ramp},
        {"runs of every value", blocks},
    };
    for (const auto& c : cases) ExpectRoundTrip(c.data, c.name);
}

TEST(RoundTrip, RealExecutables) {
    // A missing corpus fails: a skip would pass the coder on no real code at all.
    const auto files = testing_support::PeCorpus(8u << 20);
    ASSERT_EQ(testing_support::PeCorpusMissing(files), "");
    size_t compressed = 0, original = 0;
    for (const auto& path : files) {
        const Bytes data = testing_support::ReadFile(path);
        // An empty vector would round-trip without testing anything, so it has to fail here.
        ASSERT_FALSE(data.empty()) << path;
        ExpectRoundTrip(data, path);
        original += data.size();
        // Sizes are summed over the whole corpus, so one poorly compressing file can be offset by
        // others.
        compressed += packer::CompressBytes(data.data(), data.size()).size();
    }
    // Adaptive Huffman on code and data: well under the original size.
    EXPECT_LT(compressed, original * 9 / 10);
}

}  // namespace
