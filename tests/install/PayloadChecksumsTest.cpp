// The payload checksum table: what the packer writes reads back; anything
// else is a damaged installer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "payload/PayloadChecksums.h"

namespace {

using install::PayloadChecksums;
using install::PayloadSum;

// Checks the size and CRC-32 of a payload, taken in one go or in pieces, and the text table that
// carries these sums. A table is filled with SetList and Set, written by Format, read by Parse
// into another object and queried with List, Find and CodecOf. Format's text is compared exactly,
// because Parse accepts one spelling only and a refusal leaves the table empty, even if it held a
// good one before.
TEST(PayloadSum, IsTheStandardCrc32AndTheSize) {
    const char* check = "123456789";  // the CRC-32 check value is cbf43926
    const PayloadSum sum = install::SumOf(reinterpret_cast<const unsigned char*>(check), std::strlen(check));
    EXPECT_EQ(sum.crc, 0xcbf43926u);
    EXPECT_EQ(sum.size, 9u);
    // The CRC-32 of no bytes is 0, so an empty payload equals a value-initialised sum, and a null
    // pointer is accepted with length 0.
    EXPECT_EQ(install::SumOf(nullptr, 0), PayloadSum{});

    // In pieces as the decoder hands them over, the same.
    install::PayloadSummer summer;
    // Split 4 and 5, so the running CRC and the size must both carry over from one call to the
    // next.
    summer.Add(reinterpret_cast<const unsigned char*>(check), 4);
    summer.Add(reinterpret_cast<const unsigned char*>(check) + 4, 5);
    EXPECT_EQ(summer.Sum(), sum);
}

TEST(PayloadChecksums, WhatIsWrittenReadsBack) {
    PayloadChecksums table;
    table.SetList({2417, 0x5d1c0a9e});
    // The size comes first and the checksum second, as in the written line.
    table.Set(201, {52224, 0x0c3f96d1});
    table.Set(65535, {0, 0});
    // Set last but written first, since Format orders payloads by id: 7, 201, 65535. The size is
    // above 4294967295, so it would be cut if any step held it in 32 bits.
    table.Set(7, {18000000000ull, 0xffffffff});
    const std::string text = table.Format();
    EXPECT_EQ(text,
              "kelvo-checksums 1\nlist 2417 5d1c0a9e\n7 18000000000 ffffffff\n201 52224 0c3f96d1\n65535 0 00000000\n");

    PayloadChecksums read;
    ASSERT_TRUE(read.Parse(text.data(), text.size()));
    ASSERT_TRUE(read.List());
    EXPECT_EQ(*read.List(), (PayloadSum{2417, 0x5d1c0a9e}));
    ASSERT_TRUE(read.Find(201));
    EXPECT_EQ(*read.Find(201), (PayloadSum{52224, 0x0c3f96d1}));
    ASSERT_TRUE(read.Find(7));
    EXPECT_EQ(read.Find(7)->size, 18000000000ull);
    EXPECT_EQ(read.Find(202), nullptr);
}

TEST(PayloadChecksums, EachPayloadNamesItsCodec) {
    PayloadChecksums table;
    table.SetList({10, 0xa});
    table.Set(201, {5, 0xff});
    // Set without a codec means Huffman, which the table shows by leaving the word out; only Zstd
    // is written. Spelling out "huffman" is therefore refused below.
    table.Set(202, {7, 0xee}, install::Codec::Zstd);
    const std::string text = table.Format();
    EXPECT_EQ(text, "kelvo-checksums 1\nlist 10 0000000a\n201 5 000000ff\n202 7 000000ee zstd\n");

    PayloadChecksums read;
    ASSERT_TRUE(read.Parse(text.data(), text.size()));
    EXPECT_EQ(read.CodecOf(201), install::Codec::Huffman);
    EXPECT_EQ(read.CodecOf(202), install::Codec::Zstd);
    ASSERT_TRUE(read.Find(202));
    EXPECT_EQ(*read.Find(202), (PayloadSum{7, 0xee}));

    // A word the installer does not know is a damaged table, not a guess.
    for (const char* line : {"202 7 000000ee gzip\n", "202 7 000000ee ZSTD\n", "202 7 000000ee huffman\n",
                             "202 7 000000ee zstd zstd\n", "202 7 000000ee  zstd\n", "list 10 0000000a zstd\n"}) {
        // Puts a valid list line before each payload row, so that the row itself is the only
        // reason to refuse. The row that is a list line goes in alone, as a second one would be
        // refused for being a duplicate.
        const std::string bad = std::string("kelvo-checksums 1\n") +
                                (std::string(line).rfind("list", 0) == 0 ? "" : "list 10 0000000a\n") + line;
        EXPECT_FALSE(read.Parse(bad.data(), bad.size())) << line;
        // The table still holds 202 from the good parse when the first bad row arrives, so this
        // also shows that a refusal clears older contents.
        EXPECT_EQ(read.Find(202), nullptr) << line;
    }
}

TEST(PayloadChecksums, ADamagedTableIsRefusedWhole) {
    const std::string good = "kelvo-checksums 1\nlist 10 0000000a\n201 5 000000ff\n";
    PayloadChecksums table;
    ASSERT_TRUE(table.Parse(good.data(), good.size()));
    struct Case {
        const char* name;
        // One row is computed: the good text less its last three characters ends in "201 5
        // 000000", with six checksum digits and no line end.
        std::string text;
    } const cases[] = {
        {"empty", ""},
        {"other header", "kelvo-checksums 2\nlist 10 0000000a\n"},
        {"cut in its last line", good.substr(0, good.size() - 3)},
        {"no list line", "kelvo-checksums 1\n201 5 000000ff\n"},
        {"two list lines", "kelvo-checksums 1\nlist 10 0000000a\nlist 10 0000000a\n"},
        {"same payload twice", "kelvo-checksums 1\nlist 10 0000000a\n201 5 000000ff\n201 5 000000ff\n"},
        {"upper-case digits", "kelvo-checksums 1\nlist 10 0000000A\n"},
        {"short checksum", "kelvo-checksums 1\nlist 10 000000a\n"},
        {"two spaces", "kelvo-checksums 1\nlist  10 0000000a\n"},
        {"a word too many", "kelvo-checksums 1\nlist 10 0000000a x\n"},
        {"carriage return", "kelvo-checksums 1\r\nlist 10 0000000a\r\n"},
        {"id 0", "kelvo-checksums 1\nlist 10 0000000a\n0 5 000000ff\n"},
        {"id with a leading zero", "kelvo-checksums 1\nlist 10 0000000a\n0201 5 000000ff\n"},
        {"id over 65535", "kelvo-checksums 1\nlist 10 0000000a\n65536 5 000000ff\n"},
        {"size over 64 bits", "kelvo-checksums 1\nlist 18446744073709551616 0000000a\n"},
        {"negative size", "kelvo-checksums 1\nlist -1 0000000a\n"},
        {"a flipped byte in a number", "kelvo-checksums 1\nlist 1: 0000000a\n"},
        {"blank line", "kelvo-checksums 1\nlist 10 0000000a\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(table.Parse(c.text.data(), c.text.size())) << c.name;
        EXPECT_FALSE(table.List()) << c.name << ": nothing of a refused table is kept";
        // Several rows, such as "same payload twice", hold a valid 201 line before the fault. A
        // parser that stored lines as it went and merely returned false would leave that payload
        // behind.
        EXPECT_EQ(table.Find(201), nullptr) << c.name;
    }
}

}  // namespace
