// SHA-256 against known answers: the NIST examples, and lengths on both
// sides of where the padding needs a second block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Sha256.h"
#include "TestFiles.h"

namespace {

// Gives the digest as capital hex, so a test can compare it with a literal. The length comes from
// size(), not from a terminator, so a zero byte inside the text would be hashed like any other.
std::string HashOf(const std::string& text) {
    return builder::HexUpper(builder::Sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(Sha256, KnownAnswers) {
    // Padding adds one marker byte and an eight-byte length: 55 + 9 = 64 fits one block, 56 + 9 =
    // 65 needs two, and 120 + 9 = 129 needs three.
    const struct {
        const char* name;
        std::string message;
        const char* digest;
    } cases[] = {
        {"empty", "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
        // The length field still fits after 55 bytes, not after 56; 64 fills
        // a block exactly. (Answers from another implementation.)
        {"55 a", std::string(55, 'a'), "9F4390F8D30C2DD92EC9F095B65E2B9AE9B0A925A5258E241C9F1E910F734318"},
        {"56 a", std::string(56, 'a'), "B35439A4AC6F0948B6D6F9E3C6AF0F5F590CE20F1BDE7090EF7970686EC6738A"},
        {"63 a", std::string(63, 'a'), "7D3E74A05D7DB15BCE4AD9EC0658EA98E3F06EEECF16B4C6FFF2DA457DDC2F34"},
        {"64 a", std::string(64, 'a'), "FFE054FE7AE0CB6DC65C3AF9B61D5209F439851DB43D0BA5997337DF154668EB"},
        {"120 a", std::string(120, 'a'), "2F3D335432C70B580AF0E8E1B3674A7C020D683AA5F73AAAEDFDC55AF904C21C"},
    };
    for (const auto& c : cases) EXPECT_EQ(HashOf(c.message), c.digest) << c.name;
}

// The message is exactly 15625 blocks of 64 bytes, so Final has to put the padding in a block of
// its own.
TEST(Sha256, PiecesOfAnySizeGiveTheSameDigest) {
    // One million 'a' (NIST), in pieces that straddle every block edge.
    const std::string million(1000000, 'a');
    const auto* bytes = reinterpret_cast<const uint8_t*>(million.data());
    // The element type must be size_t for std::min to accept both arguments. The last piece is cut
    // to what is left: with 4097, 244 full pieces leave 332 bytes.
    for (size_t piece : {1u, 3u, 63u, 65u, 1000u, 4097u}) {
        builder::Sha256Hasher hasher;
        for (size_t at = 0; at < million.size(); at += piece)
            hasher.Update(bytes + at, std::min(piece, million.size() - at));
        EXPECT_EQ(builder::HexUpper(hasher.Final()),
                  "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0")
            << "pieces of " << piece;
    }
}

// One hasher serves three messages in a row. If Final left any buffered bytes, length or chaining
// state behind, "abc" would hash as a continuation of "xyz".
TEST(Sha256, FinalStartsTheNextMessage) {
    builder::Sha256Hasher hasher;
    hasher.Update(reinterpret_cast<const uint8_t*>("xyz"), 3);
    hasher.Final();
    hasher.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(builder::HexUpper(hasher.Final()), HashOf("abc"));
    // No Update since the last Final, so this is the digest of the empty message.
    EXPECT_EQ(builder::HexUpper(hasher.Final()), HashOf(""));
}

TEST(Sha256, HexUpperWritesTwoCapitalDigitsAByte) {
    // 0x0F and 0xA0 show that a zero digit is kept on either side.
    const uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF, 0x5C};
    EXPECT_EQ(builder::HexUpper(bytes, sizeof bytes), "000FA0FF5C");
    EXPECT_EQ(builder::HexUpper(bytes, 0), "");
}

TEST(Sha256, FileIsHashedLikeItsBytes) {
    testing_support::TempDir dir;
    std::vector<unsigned char> data(200000);
    // i * 7 alone repeats every 256 bytes, which would hide blocks read in the wrong order. Adding
    // i / 300 shifts the pattern as it goes.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 300);
    testing_support::WriteFile(dir.File("setup.exe"), data);
    builder::Sha256Digest digest{};
    std::string error;
    ASSERT_TRUE(builder::Sha256File(dir.File("setup.exe"), digest, error)) << error;
    EXPECT_EQ(digest, builder::Sha256(data.data(), data.size()));

    // The failure has to name both the step and the file.
    EXPECT_FALSE(builder::Sha256File(dir.File("absent.exe"), digest, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_NE(error.find("absent.exe"), std::string::npos) << error;
}

}  // namespace
