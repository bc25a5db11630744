// The version resource: what VersionInfo writes reads back, it is the bytes
// windres makes from the shipped template, and damaged ones are refused.
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeFixtures.h"
#include "PeImage.h"

namespace {

using builder::ReadVersionStrings;
using builder::VersionFields;
using builder::VersionInfo;
using Strings = std::vector<std::pair<std::string, std::string>>;

// Sets only the numbers and the texts. Language, code page and file type stay at the defaults of
// VersionFields, and the windres comparison below depends on those defaults matching the shipped
// template.
VersionFields Fields(Strings strings) {
    VersionFields f;
    f.numbers[0] = 1;
    f.numbers[1] = 2;
    f.numbers[2] = 3;
    f.numbers[3] = 4;
    f.strings = std::move(strings);
    return f;
}

TEST(VersionInfoTest, StringsReadBackInTheirOrder) {
    const Strings cases[] = {
        {},
        {{"CompanyName", "Kelvo"}},
        {{"X", "ab"}, {"Comments", ""}, {"FileDescription", "Kelvo 安装程序"}},  // odd and even lengths, empty
        {{"ProductName", "Obelin \U0001F600"}, {"键", "值"}, {"LegalCopyright", "Copyright (C) 2026 Kelvo"}},
        {{"Z", "last"}, {"A", "first"}},  // kept as given, not sorted
    };
    for (const Strings& strings : cases) {
        const std::vector<uint8_t> data = VersionInfo(Fields(strings));
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data.size() % 4, 0u) << "ends on a value padded to whole units";
        // The reader must replace what the caller's list held, not append to it. The case without
        // strings shows this best: the result has to be empty.
        Strings read = {{"stale", "entry"}};
        ASSERT_TRUE(ReadVersionStrings(data, read));
        EXPECT_EQ(read, strings);
    }
}

// The offsets follow from the layout: a 6-byte header and the 16 units of "VS_VERSION_INFO" with
// its terminator end at 38, padding moves the fixed info to 40, and its file type field lies 36
// bytes further on, at 76.
TEST(VersionInfoTest, FixedInfoCarriesTheNumbersAndTheTranslation) {
    VersionFields f = Fields({{"CompanyName", "Kelvo"}});
    // Two different bytes in one number reveal swapped bytes as well as swapped words: 0x0102 and
    // 2 make 0x01020002.
    f.numbers[0] = 0x0102;
    f.language = 0x0409;
    f.codePage = 1252;
    f.fileType = 2;  // VFT_DLL
    const std::vector<uint8_t> data = VersionInfo(f);
    using pe_fixtures::U32;
    EXPECT_EQ(U32(data, 40), 0xFEEF04BDu) << "signature after the padded key";
    EXPECT_EQ(U32(data, 48), 0x01020002u) << "file version MS";
    EXPECT_EQ(U32(data, 52), 0x00030004u) << "file version LS";
    EXPECT_EQ(U32(data, 56), 0x01020002u) << "product version MS";
    EXPECT_EQ(U32(data, 76), 2u) << "file type";
    EXPECT_EQ(U32(data, data.size() - 4), 0x04E40409u) << "Translation: language, then code page";
    // The same pair as in Translation, but as text and with the language first: 0x0409, then 1252
    // as 04e4.
    const std::string table = "040904e4";
    std::u16string key;
    for (char c : table) key += static_cast<char16_t>(c);
    bool found = false;
    // Steps by two because keys are UTF-16 units. Each position counts as a match until a unit
    // differs, and the bound keeps the last comparison inside the data.
    for (size_t at = 0; at + key.size() * 2 <= data.size() && !found; at += 2) {
        found = true;
        for (size_t i = 0; i < key.size() && found; ++i) found = pe_fixtures::U16(data, at + 2 * i) == key[i];
    }
    EXPECT_TRUE(found) << "the string table is named " << table;
}

// The stubs' version resource comes from resources/version.rc.in through
// windres; VersionInfo given the same texts must write the same bytes.
TEST(VersionInfoTest, MatchesWindresForTheShippedTemplate) {
    for (const char* file : {"pe64.exe", "pe32.exe"}) {
        builder::PeImage pe;
        std::string error;
        ASSERT_TRUE(builder::PeImage::Parse(pe_fixtures::Load(file), pe, error)) << error;
        // 16 is RT_VERSION. The lookup names no language, so that is checked separately below.
        const builder::Resource* version =
            pe.Find(builder::ResourceKey::Id(16), builder::ResourceKey::Id(1));
        ASSERT_NE(version, nullptr) << file;
        EXPECT_EQ(version->language, 0x0804);

        Strings strings;
        ASSERT_TRUE(ReadVersionStrings(version->data, strings)) << file;
        ASSERT_EQ(strings.size(), 8u);
        // These literals check the reader on its own. The rebuild below uses the texts just read,
        // so it could not tell a text that was misread and written back the same way.
        EXPECT_EQ(strings[0], (std::pair<std::string, std::string>("CompanyName", "Kelvo")));
        EXPECT_EQ(strings[1].first, "FileDescription");
        EXPECT_EQ(strings[1].second, KELVO_BUILDER_FIXTURE_DESCRIPTION) << "GBK in the script, UTF-16 in the file";
        EXPECT_EQ(strings[2], (std::pair<std::string, std::string>("FileVersion", "1.2.3.4")));
        EXPECT_EQ(VersionInfo(Fields(strings)), version->data) << file;
    }
}

TEST(VersionInfoTest, DamagedResourcesAreRefused) {
    const std::vector<uint8_t> good = VersionInfo(Fields({{"CompanyName", "Kelvo"}, {"ProductName", "Kelvo"}}));
    Strings strings;
    // The undamaged resource must read first, or the refusals below would prove nothing.
    ASSERT_TRUE(ReadVersionStrings(good, strings));
    // Every shorter copy claims more bytes than it has.
    for (size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(ReadVersionStrings(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)),
                                        strings))
            << size << " bytes";
    }
    // Overwrites one 16-bit word at a byte offset.
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
    };
    // 0x5C is where the 52-byte fixed info ends (40 + 52 = 92). "StringFileInfo" takes 6 + 30
    // bytes and the eight-digit table name 6 + 18, so the first text starts at 152.
    const size_t firstText = 0x5C + 36 + 24;  // root, StringFileInfo and its table headers
    // Offsets 0 and 2 are the root's length and value length, and 6 is the first letter of its
    // key. A text of length zero would never move a reader forward, and one of 8 bytes has room
    // for its header and a single key letter, with no terminator.
    const Case cases[] = {
        {"root longer than the data", 0, static_cast<uint16_t>(good.size() + 4)},
        {"another root key", 6, 'W'},
        {"a fixed info longer than the root", 2, 0xFFF0},
        {"a text of length zero", firstText, 0},
        {"a text longer than its table", firstText, 0x7FFF},
        {"a text whose key has no end", firstText, 8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        pe_fixtures::SetU16(bad, c.at, c.value);
        EXPECT_FALSE(ReadVersionStrings(bad, strings)) << c.what;
    }
}

// The value's own length, counted in units, would still fit at 40001. The entry's length is
// counted in bytes and passes 80000, over the limit of 65535. The writer reports this by returning
// nothing at all.
TEST(VersionInfoTest, TextsPastTheSixteenBitLengthGiveNothing) {
    const std::vector<uint8_t> data = VersionInfo(Fields({{"Comments", std::string(40000, 'x')}}));
    EXPECT_TRUE(data.empty()) << "wLength cannot say " << data.size();
}

}  // namespace
