// The committed artwork: every picture has its 2x twin, drawn for the same
// layout, and the skin's resource script carries each twin at its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "PngCodec.h"
#include "Resample.h"
#include "ResourceIds.h"

static_assert(kit::kDoubleScaleOffset == IDP_DOUBLE_OFFSET, "the kit and the resources disagree on the 2x twins");

namespace {

namespace fs = std::filesystem;

std::string Resources() {
    std::string root = KELVO_RESOURCES_DIR;
#ifdef _WIN32
    if (root[0] == '/') root = "Z:" + root;  // Wine maps the Unix root to Z:
#endif
    return root;
}

// The numbered pictures of one folder: resource number -> file.
std::map<int, fs::path> Pictures(const fs::path& folder) {
    std::map<int, fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
        found[std::atoi(entry.path().stem().string().c_str())] = entry.path();
    }
    return found;
}

kit::Picture Decode(const fs::path& file) {
    kit::Picture p;
    EXPECT_TRUE(kit::DecodeFile(file.string(), p)) << file;
    return p;
}

// The largest difference of premultiplied colour or alpha (0..255) between
// two same-sized pictures, pixel by pixel.
int MostDifference(const kit::Picture& a, const kit::Picture& b) {
    int most = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const kit::Bgra p = a.Pixel(x, y), q = b.Pixel(x, y);
            const int pc[] = {p.b, p.g, p.r}, qc[] = {q.b, q.g, q.r};
            most = std::max(most, std::abs(p.a - q.a));
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(pc[c] * p.a - qc[c] * q.a) / 255);
        }
    }
    return most;
}

TEST(Artwork, EveryPictureHasItsTwinAtTwiceTheSize) {
    const fs::path png = fs::path(Resources()) / "png";
    const auto once = Pictures(png);
    const auto twice = Pictures(png / "2x");
    ASSERT_FALSE(once.empty()) << png;
    for (const auto& [number, file] : once) {
        SCOPED_TRACE(file.string());
        const auto twin = twice.find(number);
        ASSERT_NE(twin, twice.end()) << "no 2x twin";
        const kit::Picture small = Decode(file), big = Decode(twin->second);
        ASSERT_FALSE(small.IsEmpty());
        EXPECT_EQ(big.Width(), 2 * small.Width());
        EXPECT_EQ(big.Height(), 2 * small.Height());
        EXPECT_EQ(big.HasAlpha(), small.HasAlpha());
    }
    for (const auto& [number, file] : twice) EXPECT_EQ(once.count(number), 1u) << file << " is the twin of no picture";
}

TEST(Artwork, TwinHalvedLooksLikeThePicture) {
    // Text is hinted differently at two sizes and may land half a 1x pixel
    // apart, so pixels differ; averaged over blocks of 6 x 6 1x pixels the
    // two agree closely (the artwork stays under 30) while a part of the twin
    // a few pixels off, at the wrong size or from another picture does not.
    constexpr int kBlock = 6;
    constexpr int kMostDifference = 40;
    const fs::path png = fs::path(Resources()) / "png";
    for (const auto& [number, file] : Pictures(png)) {
        SCOPED_TRACE(file.string());
        const kit::Picture small = Decode(file);
        const kit::Picture big = Decode(png / "2x" / file.filename());
        ASSERT_TRUE(big.Width() == 2 * small.Width() && big.Height() == 2 * small.Height());
        const int w = (small.Width() + kBlock - 1) / kBlock, h = (small.Height() + kBlock - 1) / kBlock;
        const int most = MostDifference(kit::Resample(small, w, h), kit::Resample(big, w, h));
        EXPECT_LE(most, kMostDifference);
    }
}

TEST(Artwork, SkinScriptCarriesEachTwinAtItsNumber) {
    std::ifstream in(fs::path(Resources()) / "skin.rc");
    ASSERT_TRUE(in) << "no skin.rc";
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    const std::regex line(R"((\d+) PNG "png/(2x/)?(\d+)\.png")");
    std::map<int, int> once, twice;  // resource number -> picture file number
    for (std::sregex_iterator it(script.begin(), script.end(), line), end; it != end; ++it) {
        const int id = std::stoi((*it)[1]), picture = std::stoi((*it)[3]);
        ((*it)[2].matched ? twice : once)[id] = picture;
    }
    ASSERT_FALSE(once.empty());
    for (const auto& [id, picture] : once) {
        EXPECT_EQ(id, picture) << "resource " << id;
        const auto twin = twice.find(id + IDP_DOUBLE_OFFSET);
        ASSERT_NE(twin, twice.end()) << "no 2x twin of resource " << id;
        EXPECT_EQ(twin->second, picture) << "resource " << twin->first << " is not the twin of " << id;
    }
    EXPECT_EQ(twice.size(), once.size()) << "a 2x resource without its picture";
}

}  // namespace
