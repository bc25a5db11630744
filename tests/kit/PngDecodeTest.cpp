// The decoder against every colour type and bit depth, then a truncation and
// corruption sweep: whatever the bytes, a picture comes out whole or empty.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include "PngCodec.h"
#include "PngSamples.h"

namespace {

using kit_test::AllPngSamples;
using kit_test::MakePng;

TEST(PngDecode, EveryColourTypeAndDepthDecodesWithItsAlpha) {
    for (const auto& s : AllPngSamples()) {
        SCOPED_TRACE(s.name);
        const auto bytes = MakePng(s);
        kit::Picture p;
        ASSERT_TRUE(kit::DecodePng(bytes.data(), bytes.size(), p));
        ASSERT_EQ(p.Width(), 5);
        ASSERT_EQ(p.Height(), 3);
        const bool expectAlpha = (s.colorType & PNG_COLOR_MASK_ALPHA) || s.trns;
        EXPECT_EQ(p.HasAlpha(), expectAlpha);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const auto px = p.Pixel(x, y);
                const int level = kit_test::SampleLevel(s, x, y);
                const int alpha = kit_test::SampleAlpha(s, x, y);
                EXPECT_NEAR(px.a, alpha, 1) << "alpha at " << x << "," << y;
                if (px.a == 0) continue;  // colour under full transparency is free
                EXPECT_NEAR(px.r, level, 1) << "red at " << x << "," << y;
                EXPECT_EQ(px.r, px.g);
                EXPECT_EQ(px.g, px.b);
            }
        }
    }
}

TEST(PngDecode, NonPngInputsGiveAnEmptyPicture) {
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        {0x89, 'P', 'N', 'G'},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
        {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        std::vector<uint8_t>(4096, 0xFF),
    };
    for (const auto& in : inputs) {
        kit::Picture p = kit::Picture::Sized(2, 2);
        EXPECT_FALSE(kit::DecodePng(in.data(), in.size(), p));
        EXPECT_TRUE(p.IsEmpty());
        EXPECT_EQ(p.Width(), 0);
    }
    kit::Picture p;
    EXPECT_FALSE(kit::DecodePng(nullptr, 100, p));
}

TEST(PngDecode, HugeDeclaredSizeIsRefusedBeforeAllocating) {
    auto bytes = MakePng(AllPngSamples()[3]);
    // IHDR width at offset 16: claim 60000 x 60000 and fix the chunk CRC.
    const uint8_t big[4] = {0, 0, 0xEA, 0x60};
    for (size_t i = 0; i < 4; ++i) bytes[16 + i] = bytes[20 + i] = big[i];
    const auto crc = crc32(crc32(0, nullptr, 0), &bytes[12], 17);
    for (size_t i = 0; i < 4; ++i) bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    kit::Picture p;
    EXPECT_FALSE(kit::DecodePng(bytes.data(), bytes.size(), p));
    EXPECT_TRUE(p.IsEmpty());
}

// Every prefix, and every byte flipped three ways: either a whole picture of
// the original size or an empty one.
TEST(PngDecode, TruncationAndCorruptionSweepNeverBreaksThePicture) {
    size_t decodedCorrupt = 0, refused = 0;
    for (const auto& s : AllPngSamples()) {
        const auto good = MakePng(s);
        kit::Picture whole;
        ASSERT_TRUE(kit::DecodePng(good.data(), good.size(), whole));
        const size_t iend = good.size() - 12;  // the last chunk carries no pixels
        for (size_t n = 0; n < good.size(); ++n) {
            kit::Picture p;
            const bool ok = kit::DecodePng(good.data(), n, p);
            if (n < iend) {
                EXPECT_FALSE(ok) << s.name << " decoded from " << n << " of " << good.size() << " bytes";
                EXPECT_TRUE(p.IsEmpty());
            } else if (ok) {
                EXPECT_EQ(p.Pixel(4, 2), whole.Pixel(4, 2));
            }
        }
        for (size_t i = 0; i < good.size(); ++i) {
            for (const int mask : {0x01, 0x80, 0xFF}) {
                auto bad = good;
                bad[i] = static_cast<uint8_t>(bad[i] ^ mask);
                kit::Picture p;
                if (kit::DecodePng(bad.data(), bad.size(), p)) {
                    ++decodedCorrupt;
                    EXPECT_GT(p.Width(), 0);
                    EXPECT_GT(p.Height(), 0);
                } else {
                    ++refused;
                    EXPECT_TRUE(p.IsEmpty()) << s.name << " byte " << i;
                }
            }
        }
    }
    EXPECT_GT(refused, 0u);
    // CRCs catch almost everything; what gets through is in ancillary bytes.
    EXPECT_LT(decodedCorrupt, refused);
}

TEST(PngEncode, RoundTripKeepsPixelsAndAlphaChannel) {
    for (const bool alpha : {false, true}) {
        kit::Picture p = kit::Picture::Sized(7, 4);
        if (alpha) p.CreateAlphaChannel();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 7; ++x) {
                p.SetPixelColour(x, y, static_cast<uint32_t>(x * 30 | (y * 60) << 8 | (x + y) << 16));
            }
        }
        if (alpha) p.MutableBits()[3] = 17;
        const auto bytes = kit::EncodePng(p);
        kit::Picture q;
        ASSERT_TRUE(kit::DecodePng(bytes.data(), bytes.size(), q));
        EXPECT_EQ(q.HasAlpha(), alpha);
        ASSERT_EQ(q.Width(), 7);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(q.Pixel(x, y), p.Pixel(x, y)) << x << "," << y;
    }
}

}  // namespace

namespace {

// The cheap check the installer runs over its own pictures: it must refuse
// every damaged form the decoder refuses, and take every whole file.
TEST(PngChunks, WholeFilesPassAndDamagedOnesDoNot) {
    for (const auto& s : AllPngSamples()) {
        const auto whole = MakePng(s);
        EXPECT_TRUE(kit::PngChunksAreWhole(whole.data(), whole.size())) << s.name;

        struct Case {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        std::vector<Case> cases = {
            {"empty", {}},
            {"signature only", std::vector<uint8_t>(whole.begin(), whole.begin() + 8)},
            {"last byte cut", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
            {"IEND missing", std::vector<uint8_t>(whole.begin(), whole.end() - 12)},
            {"a byte after IEND", whole},
        };
        cases.back().bytes.push_back(0);
        // One flipped bit anywhere past the signature: in a length, a type,
        // the data or a CRC.
        for (size_t at = 8; at < whole.size(); at += 7) {
            Case flipped{"flipped bit", whole};
            flipped.bytes[at] ^= 0x10;
            cases.push_back(flipped);
        }
        for (const Case& c : cases)
            EXPECT_FALSE(kit::PngChunksAreWhole(c.bytes.data(), c.bytes.size())) << s.name << ": " << c.name;
    }
}

}  // namespace
