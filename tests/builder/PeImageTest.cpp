// PeImage on the linked test stubs: what it reads, what Write keeps, moves
// and changes, the order of the tree, and the checksum.
#include "PeImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PeFixtures.h"
#include "TestFiles.h"

namespace {

using builder::PeChecksum;
using builder::PeImage;
using builder::Resource;
using builder::ResourceKey;
using namespace pe_fixtures;

// Uses EXPECT because ASSERT can only be used in a function returning void. After a refusal the
// test is marked failed but goes on with whatever Parse left in pe.
PeImage ParseOrFail(const Bytes& bytes) {
    PeImage pe;
    std::string error;
    EXPECT_TRUE(PeImage::Parse(bytes, pe, error)) << error;
    return pe;
}

// As in ParseOrFail, a refusal is recorded and the caller carries on with whatever out holds.
Bytes WriteOrFail(const PeImage& pe) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(pe.Write(out, error)) << error;
    return out;
}

// Makes the path that the expected lists are written in, such as DAT/7/0x0409. The longest
// language text, 0xffff, takes seven bytes with its terminator.
std::string Label(const Resource& r) {
    char lang[8];
    std::snprintf(lang, sizeof lang, "0x%04x", r.language);
    return r.type.Text() + "/" + r.name.Text() + "/" + lang;
}

// One line per resource, its bytes summed up (FNV-1a), so that a failure
// shows which resource differs and how.
std::string Describe(const std::vector<Resource>& resources) {
    std::string out;
    for (const Resource& r : resources) {
        // The standard FNV-1a start value and prime; the product is meant to wrap at 32 bits. A
        // resource without bytes keeps the start value and shows as 811c9dc5.
        uint32_t hash = 2166136261u;
        for (uint8_t b : r.data) hash = (hash ^ b) * 16777619u;
        char line[96];
        // With a 20-digit size and a 10-digit code page this comes to 64 characters, so the line
        // is not cut short.
        std::snprintf(line, sizeof line, " %zu bytes, code page %u, fnv %08x\n", r.data.size(), r.codePage, hash);
        out += Label(r) + line;
    }
    return out;
}

// Copies exactly the string's length, with no terminator added; a zero byte counts only if the
// string itself contains it.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Deterministic filler, not compressible to nothing.
Bytes Payload(size_t size, uint32_t seed) {
    Bytes out(size);
    for (auto& b : out) {
        // A linear congruential step modulo 2^32. The byte comes from bits 16 to 23 because the
        // lowest bits of such a sequence repeat after a few steps. The same size and seed give the
        // same bytes on every run.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// Leaves codePage at its default. The arguments are taken by value and moved, so a large payload
// passed as a temporary is not copied again.
Resource Make(ResourceKey type, ResourceKey name, uint16_t language, Bytes data) {
    Resource r;
    r.type = std::move(type);
    r.name = std::move(name);
    r.language = language;
    r.data = std::move(data);
    return r;
}

// Rounds v up to a multiple of a, which must not be zero: with a = 0x1000, 0x1001 gives 0x2000 and
// 0x1000 stays as it is. The 64-bit type keeps the sum of two 32-bit header fields from wrapping
// when a caller widens it first.
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// A fixture and what its headers must say. The machine values are those of x86-64 (0x8664) and
// i386 (0x014C).
struct Stub {
    const char* file;
    bool is64;
    uint16_t machine;
};

// Each TEST_P below runs once for the 64-bit stub and once for the 32-bit one, whose optional
// headers differ in layout.
class PeImageTest : public testing::TestWithParam<Stub> {};

INSTANTIATE_TEST_SUITE_P(Stubs, PeImageTest,
                         testing::Values(Stub{"pe64.exe", true, 0x8664}, Stub{"pe32.exe", false, 0x014C}),
                         [](const auto& p) { return std::string(p.param.is64 ? "x86_64" : "i686"); });

TEST_P(PeImageTest, ReadsTheStubsResourcesInPeOrder) {
    const PeImage pe = ParseOrFail(Load(GetParam().file));
    EXPECT_EQ(pe.Is64(), GetParam().is64);
    EXPECT_EQ(pe.Machine(), GetParam().machine);

    std::vector<std::string> labels;
    for (const Resource& r : pe.Resources()) labels.push_back(Label(r));
    // windres gives LANGUAGE's language, and en-US where none is set.
    const std::vector<std::string> expected = {"DAT/7/0x0409",   "SKIN/MAIN/0x0409", "6/1/0x0409",
                                               "10/101/0x0409", "10/101/0x0804",    "16/1/0x0804"};
    EXPECT_EQ(labels, expected);

    // Name stores its text in upper case, so a lower-case lookup finds DAT.
    const Resource* dat = pe.Find(ResourceKey::Name("dat"), ResourceKey::Id(7));
    ASSERT_NE(dat, nullptr);
    // The text has 17 bytes. A reader that counted alignment padding as data would return more.
    EXPECT_EQ(dat->data, Text("dat 7, odd length"));
    const Resource* skin = pe.Find(ResourceKey::Name("SKIN"), ResourceKey::Name("main"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->data, Text("<skin/>"));
    const Resource* rcdata = pe.Find(ResourceKey::Id(10), ResourceKey::Id(101));
    ASSERT_NE(rcdata, nullptr);
    EXPECT_EQ(rcdata->language, 0x0409) << "the first language";
    // The explicit length of 11 keeps the final zero byte, which belongs to the resource; building
    // the string from the literal alone would stop before it.
    EXPECT_EQ(rcdata->data, Text(std::string("rcdata 101\0", 11)));
    // The type exists but has no such name, so the lookup has to fail at the second level.
    EXPECT_EQ(pe.Find(ResourceKey::Id(10), ResourceKey::Id(102)), nullptr);
}

TEST_P(PeImageTest, WriteWithoutChangesKeepsEveryResourceAndEveryOtherByte) {
    const Bytes original = Load(GetParam().file);
    const PeImage pe = ParseOrFail(original);
    const Bytes written = WriteOrFail(pe);
    const PeImage again = ParseOrFail(written);
    EXPECT_EQ(Describe(again.Resources()), Describe(pe.Resources()));
    // Describe compares sizes and hashes and gives a readable difference; this compares the bytes
    // themselves, which a hash collision could not pass.
    for (size_t i = 0; i < pe.Resources().size(); ++i)
        EXPECT_EQ(again.Resources()[i].data, pe.Resources()[i].data) << Label(pe.Resources()[i]);

    // Sections before .rsrc keep their bytes in place; .reloc keeps its bytes
    // wherever it went.
    const Layout before = ReadLayout(original);
    const Layout after = ReadLayout(written);
    ASSERT_EQ(after.sections.size(), before.sections.size());
    for (size_t i = 0; i < before.sections.size(); ++i) {
        const SectionHeader& a = before.sections[i];
        const SectionHeader& b = after.sections[i];
        // The resource section is built anew, so its bytes need not match even when its contents
        // do.
        if (a.name == ".rsrc") continue;
        const auto first = original.begin() + a.rawPointer;
        // Compares the old raw size of bytes, each section read at its own place in its own file.
        EXPECT_TRUE(std::equal(first, first + a.rawSize, written.begin() + b.rawPointer)) << a.name;
        if (a.name != ".reloc") {
            EXPECT_EQ(b.rawPointer, a.rawPointer) << a.name;
        }
    }
    // Equal inputs, equal bytes: writing what was written changes nothing.
    EXPECT_EQ(WriteOrFail(again), written);
}

TEST_P(PeImageTest, SetAndRemoveShowExactlyTheChangeAfterAReparse) {
    PeImage pe = ParseOrFail(Load(GetParam().file));
    // More than a million bytes and an odd count, so the section has to grow and the data cannot
    // end on an aligned offset by itself.
    const Bytes payload = Payload(1000003, 7);
    // Given in mixed case and expected back as XML/SETUP, since keys hold upper case.
    pe.Set(Make(ResourceKey::Name("xml"), ResourceKey::Name("Setup"), 0x0409, Text("<list/>")));
    pe.Set(Make(ResourceKey::Id(10), ResourceKey::Id(300), 0, payload));
    pe.Set(Make(ResourceKey::Name("DAT"), ResourceKey::Id(7), 0x0409, Text("replaced")));  // same language: replaces
    EXPECT_TRUE(pe.Remove(ResourceKey::Id(6), ResourceKey::Id(1)));
    EXPECT_FALSE(pe.Remove(ResourceKey::Id(6), ResourceKey::Id(1))) << "nothing left to remove";
    // Remove takes a type and a name but no language, so one call drops both 0x0409 and 0x0804.
    EXPECT_TRUE(pe.Remove(ResourceKey::Id(10), ResourceKey::Id(101))) << "both languages";
    EXPECT_FALSE(pe.Remove(ResourceKey::Name("NOPE"), ResourceKey::Id(1)));

    // The checks run on an image written and parsed again, so they cover the bytes and not just
    // the list in memory.
    const PeImage again = ParseOrFail(WriteOrFail(pe));
    std::vector<std::string> labels;
    for (const Resource& r : again.Resources()) labels.push_back(Label(r));
    // Type 6 held nothing but 6/1 and is gone altogether, while type 10 remains through its new
    // name 300.
    const std::vector<std::string> expected = {"DAT/7/0x0409", "SKIN/MAIN/0x0409", "XML/SETUP/0x0409",
                                               "10/300/0x0000", "16/1/0x0804"};
    EXPECT_EQ(labels, expected);
    // Stops the test here if the count is wrong, because fixed indexes follow.
    ASSERT_EQ(again.Resources().size(), expected.size());
    EXPECT_EQ(again.Resources()[0].data, Text("replaced"));
    EXPECT_EQ(again.Resources()[1].data, Text("<skin/>"));
    EXPECT_EQ(again.Resources()[2].data, Text("<list/>"));
    EXPECT_EQ(again.Resources()[3].data, payload);
    // Compared with the resource in the edited image, which no call above touched.
    EXPECT_EQ(again.Resources()[4].data, pe.Find(ResourceKey::Id(16), ResourceKey::Id(1))->data);
}

// A resource without bytes still has an entry and an address. A bounds check that demands at least
// one byte at that address would refuse the last one here.
TEST_P(PeImageTest, EmptyResourcesSurviveFirstAndLast) {
    PeImage pe = ParseOrFail(Load(GetParam().file));
    pe.Set(Make(ResourceKey::Name("AAA"), ResourceKey::Id(1), 0, {}));  // first in the tree
    pe.Set(Make(ResourceKey::Id(300), ResourceKey::Id(1), 0, {}));      // last: its data sits at the very end
    const PeImage again = ParseOrFail(WriteOrFail(pe));
    EXPECT_EQ(Describe(again.Resources()), Describe(pe.Resources()));
}

TEST_P(PeImageTest, GrownResourcesMoveRelocAndTheHeadersFollow) {
    const Bytes original = Load(GetParam().file);
    PeImage pe = ParseOrFail(original);
    // 196613 bytes, enough to need many more file blocks and memory pages than the stub's few
    // short resources.
    pe.Set(Make(ResourceKey::Id(10), ResourceKey::Id(300), 0, Payload(3 * 65536 + 5, 3)));
    const Bytes written = WriteOrFail(pe);
    const Layout old = ReadLayout(original);
    const Layout now = ReadLayout(written);
    const SectionHeader& rsrc = now.Section(".rsrc");
    const SectionHeader& reloc = now.Section(".reloc");
    // In the optional header +32 is the section alignment, which rules addresses in memory, and
    // +36 the file alignment, which rules raw sizes and offsets. The two are read from the written
    // image so the checks do not assume common values.
    const uint32_t fileAlignment = U32(written, now.optionalHeader + 36);
    const uint32_t sectionAlignment = U32(written, now.optionalHeader + 32);

    EXPECT_EQ(rsrc.rawSize % fileAlignment, 0u);
    // virtualSize is the length in use and rawSize the same length padded for the file, so the
    // latter may not be smaller.
    EXPECT_GE(rsrc.rawSize, rsrc.virtualSize);
    EXPECT_EQ(reloc.rawPointer, rsrc.rawPointer + rsrc.rawSize) << "in the file";
    // The next section starts at the first aligned address after the one before. With 0x1000
    // alignment, a .rsrc at 0x9000 of 0x30205 bytes would put .reloc at 0x3A000.
    EXPECT_EQ(reloc.virtualAddress, AlignUp(rsrc.virtualAddress + rsrc.virtualSize, sectionAlignment)) << "in memory";
    EXPECT_EQ(written.size(), size_t{reloc.rawPointer} + reloc.rawSize) << "nothing after the last section";
    // SizeOfImage is the end of the last section rounded up to the section alignment; it must
    // follow when .reloc moves.
    EXPECT_EQ(U32(written, now.sizeOfImage), AlignUp(reloc.virtualAddress + reloc.virtualSize, sectionAlignment));

    // Directory 2 names the resources and has to cover the whole section, in address and in size.
    EXPECT_EQ(now.DirectoryRva(written, 2), rsrc.virtualAddress);
    EXPECT_EQ(now.DirectorySize(written, 2), rsrc.virtualSize);
    const SectionHeader& oldReloc = old.Section(".reloc");
    // Directory 5 names the base relocations. Taking off the old section address and adding the
    // new one keeps the table at the same offset within .reloc, wherever the section went; its
    // size does not change.
    EXPECT_EQ(now.DirectoryRva(written, 5), old.DirectoryRva(original, 5) - oldReloc.virtualAddress + reloc.virtualAddress);
    EXPECT_EQ(now.DirectorySize(written, 5), old.DirectorySize(original, 5));
    // The resource section's share of the initialized data grows with it.
    const SectionHeader& oldRsrc = old.Section(".rsrc");
    // Offset 8 is SizeOfInitializedData. It grows by the difference of the padded sizes: a .rsrc
    // going from 0x600 to 0x30800 would add 0x30200. The rest of the total must stay as the linker
    // wrote it.
    EXPECT_EQ(U32(written, now.optionalHeader + 8) - U32(original, old.optionalHeader + 8),
              rsrc.rawSize - AlignUp(oldRsrc.rawSize, fileAlignment));
    // Write sums the bytes as they stream out; PeChecksum, pinned by the
    // linker's sums below, sums them whole.
    EXPECT_EQ(U32(written, now.checksum), PeChecksum(written, now.checksum));
}

// ld and strip (BFD) write the checksum into what they make: another
// implementation's answer on images of both kinds, one of odd length, one
// with a string table after its sections.
TEST(PeChecksumTest, MatchesTheChecksumLdAndStripWrote) {
    for (const char* file : {"pe64.exe", "pe32.exe", "pe64-unstripped.exe", "pe32-unstripped.exe",
                             "pe32-stripped.exe"}) {
        const Bytes image = Load(file);
        const Layout layout = ReadLayout(image);
        // A zero field means that no checksum was written. Stopping here gives that as the cause
        // instead of a puzzling mismatch.
        ASSERT_NE(U32(image, layout.checksum), 0u) << file << ": ld wrote no checksum";
        // The field is passed along because its own four bytes count as zero in the sum; otherwise
        // the stored result would change what it is compared with.
        EXPECT_EQ(PeChecksum(image, layout.checksum), U32(image, layout.checksum)) << file;
    }
}

// The expected values are worked out by hand: little-endian 16-bit words are added, carries are
// folded back into the low 16 bits, and the length in bytes is added last.
TEST(PeChecksumTest, SmallBuffers) {
    struct Case {
        Bytes bytes;
        // Where the four bytes counted as zero begin. An offset of 100 lies past these buffers, so
        // nothing is left out.
        size_t field;
        uint32_t expected;
    };
    // In the last case the field covers bytes 1 to 4 and so cuts through two words. What remains
    // is 10 00, 00 00 and 00 20, which are the words 0x0010, 0 and 0x2000: 0x2010, plus 6 for the
    // length. Skipping whole words would lose one of the outer bytes.
    const Case cases[] = {
        {.bytes = {}, .field = 0, .expected = 0},
        {.bytes = {0x01}, .field = 100, .expected = 0x01 + 1},                        // odd last byte is a low byte
        {.bytes = {0x01, 0x02, 0x03}, .field = 100, .expected = 0x0201 + 0x03 + 3},
        {.bytes = {0xFF, 0xFF, 0xFF, 0xFF}, .field = 100, .expected = 0xFFFF + 4},   // 0x1FFFE folds to 0xFFFF
        {.bytes = {0xFF, 0xFF, 0xFF, 0xFF}, .field = 0, .expected = 4},              // all of it is the field
        {.bytes = {0x10, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x20, 0x00}, .field = 2, .expected = 0x30 + 8},
        {.bytes = {0x10, 0xAA, 0xBB, 0xCC, 0xDD, 0x20}, .field = 1, .expected = 0x2010 + 6},  // an odd field
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeChecksum(c.bytes, c.field), c.expected) << testing_support::Hex(c.bytes) << " field " << c.field;
}

TEST(PeImageOrderTest, KeysSortNamesByCodeUnitsBeforeIdsAscending) {
    // Sets the name directly and so gets round the upper-casing in Name, which is the only way
    // here to compare a lower-case letter.
    auto raw = [](std::u16string name) {
        ResourceKey k;
        k.name = std::move(name);
        return k;
    };
    struct Case {
        ResourceKey a, b;
        // False means that b sorts first; no case holds two equal keys.
        bool aFirst;
    };
    // As text, 10 would come before 2, so ids have to be compared as numbers. U+1F600 is stored as
    // D83D DE00, and D83D is below FFFD although the code point is higher, so an order by code
    // points would fail the last case.
    const Case cases[] = {
        {.a = ResourceKey::Name("ZZZ"), .b = ResourceKey::Id(1), .aFirst = true},  // every name before every id
        {.a = ResourceKey::Id(0), .b = ResourceKey::Name("A"), .aFirst = false},
        {.a = ResourceKey::Id(2), .b = ResourceKey::Id(10), .aFirst = true},      // numbers, not their digits
        {.a = ResourceKey::Name("XML"), .b = ResourceKey::Name("XMLA"), .aFirst = true},
        {.a = raw(u"Z"), .b = raw(u"a"), .aFirst = true},                          // code units: 'Z' < 'a'
        {.a = raw(u"\u00e9"), .b = raw(u"z"), .aFirst = false},
        {.a = raw(u"\U0001F600"), .b = raw(u"\uFFFD"), .aFirst = true},          // a surrogate is below U+E000
    };
    for (const Case& c : cases) {
        // Both directions are tested, and inequality as well, since a sort needs a strict order:
        // exactly one of the two keys may come first.
        EXPECT_EQ(c.a < c.b, c.aFirst) << c.a.Text() << " vs " << c.b.Text();
        EXPECT_EQ(c.b < c.a, !c.aFirst) << c.b.Text() << " vs " << c.a.Text();
        EXPECT_FALSE(c.a == c.b);
    }
    EXPECT_TRUE(ResourceKey::Name("xml") == ResourceKey::Name("XML")) << "names are stored upper-case";
    EXPECT_EQ(ResourceKey::Name("Skin").Text(), "SKIN");
    EXPECT_EQ(ResourceKey::Id(16).Text(), "16");
}

// One entry of the written tree as the test walks it: its path and where
// its data is.
struct WalkedEntry {
    // Languages appear in decimal here, so 0x0409 reads 1033, unlike in Label.
    std::string label;
    uint32_t dataRva;
};

// A key field with its top bit clear is the id itself. With the bit set, the rest is an offset
// from the start of the tree to a 16-bit length and that many UTF-16 units, without a terminator.
// The units are narrowed to char, which is enough for the ASCII names used here.
std::string KeyAt(const Bytes& b, size_t tree, uint32_t field) {
    if (!(field & 0x80000000u)) return std::to_string(field);
    const size_t at = tree + (field & 0x7FFFFFFFu);
    std::string name;
    for (size_t i = 0; i < U16(b, at); ++i) name += static_cast<char>(U16(b, at + 2 + 2 * i));
    return name;
}

// Walks the directories as the loader would, checking at every level that
// named entries come first, each group in order.
void Walk(const Bytes& b, size_t tree, uint32_t offset, int level, const std::string& path,
          std::vector<WalkedEntry>& out) {
    // Offsets inside the tree count from its start and not from the directory that holds them, so
    // tree is handed down unchanged through all levels.
    const size_t at = tree + offset;
    const uint16_t named = U16(b, at + 12);
    const uint16_t ids = U16(b, at + 14);
    uint32_t previousId = 0;
    std::u16string previousName;
    for (size_t i = 0; i < size_t{named} + ids; ++i) {
        const uint32_t field = U32(b, at + 16 + 8 * i);
        const uint32_t target = U32(b, at + 20 + 8 * i);
        // The top bit must be set on exactly the first named entries; this catches wrong counts as
        // well as a wrong order.
        EXPECT_EQ((field & 0x80000000u) != 0, i < named) << path << ": entry " << i;
        if (i < named) {
            const size_t s = tree + (field & 0x7FFFFFFFu);
            std::u16string name;
            for (size_t c = 0; c < U16(b, s); ++c) name += static_cast<char16_t>(U16(b, s + 2 + 2 * c));
            // Strictly less, so a repeated name fails too. The comparison is by UTF-16 code units,
            // the order that ResourceKey keeps.
            EXPECT_TRUE(i == 0 || previousName < name) << path << ": names out of order";
            previousName = name;
        } else {
            // The first id has nothing before it to compare with. Without that exception an id of
            // 0 could not stand first, because previousId starts at 0.
            EXPECT_TRUE(i == named || previousId < field) << path << ": ids out of order";
            previousId = field;
        }
        const std::string label = path + (path.empty() ? "" : "/") + KeyAt(b, tree, field);
        // Levels 0, 1 and 2 are type, name and language. The limit also ends the recursion if a
        // damaged tree should loop.
        if (level < 2) {
            Walk(b, tree, target & 0x7FFFFFFFu, level + 1, label, out);
        } else {
            // A language's target is a data entry and not a directory, and its first field is the
            // RVA of the bytes.
            out.push_back({label, U32(b, tree + target)});
        }
    }
}

TEST(PeImageOrderTest, WrittenTreeListsNamedEntriesFirstAndDataInTreeOrder) {
    PeImage pe = ParseOrFail(Load("pe32.exe"));
    // Added in no particular order.
    const std::pair<ResourceKey, ResourceKey> keys[] = {
        {ResourceKey::Id(300), ResourceKey::Id(2)},    {ResourceKey::Name("ZED"), ResourceKey::Id(9)},
        {ResourceKey::Id(2), ResourceKey::Name("B")},  {ResourceKey::Name("ALPHA"), ResourceKey::Name("Q")},
        {ResourceKey::Id(300), ResourceKey::Name("A")}, {ResourceKey::Name("ZED"), ResourceKey::Name("M")},
        {ResourceKey::Id(300), ResourceKey::Id(1)},
    };
    uint32_t seed = 1;
    for (const auto& [type, name] : keys) {
        // The higher language is added first, so the ascending order checked below has to come
        // from the sorting and not from the calls.
        for (uint16_t language : {uint16_t{0x0804}, uint16_t{0x0409}}) {
            ++seed;
            // The seeds run from 2 to 15 and give lengths between 1 and 13, most of them no
            // multiple of 8, so aligned data needs padding in between. No resource is empty, which
            // the strict address check below relies on.
            pe.Set(Make(type, name, language, Payload(1 + seed % 13, seed)));
        }
    }
    const Bytes written = WriteOrFail(pe);
    const Layout layout = ReadLayout(written);
    const SectionHeader& rsrc = layout.Section(".rsrc");

    std::vector<WalkedEntry> walked;
    Walk(written, rsrc.rawPointer, 0, 0, "", walked);
    // Each resource must have exactly one entry in the tree; the loop then pairs both lists by
    // index.
    ASSERT_EQ(walked.size(), pe.Resources().size());
    for (size_t i = 0; i < walked.size(); ++i) {
        const Resource& r = pe.Resources()[i];
        EXPECT_EQ(walked[i].label, r.type.Text() + "/" + r.name.Text() + "/" + std::to_string(r.language));
        // Data starts on 8-byte boundaries. They are checked on the address, which is what the
        // entry stores.
        EXPECT_EQ(walked[i].dataRva % 8, 0u) << walked[i].label;
        if (i > 0) {
            EXPECT_GT(walked[i].dataRva, walked[i - 1].dataRva) << "data in tree order";
        }
    }
    // 1033 is 0x0409, the lower of the two languages.
    EXPECT_EQ(walked.front().label, "ALPHA/Q/1033");
    // 2052 is 0x0804. Within type 300 the name A comes before the ids 1 and 2, so 300/2 is last.
    EXPECT_EQ(walked.back().label, "300/2/2052");
}

TEST(PeImageCertificateTest, ASignatureIsAcceptedAndDroppedByWrite) {
    Bytes image = Load("pe32.exe");
    ASSERT_FALSE(image.empty());
    const PeImage unsigned_ = ParseOrFail(image);
    // Written before the signature is added, this is the reference that the signed image has to
    // match.
    const Bytes expected = WriteOrFail(unsigned_);

    while (image.size() % 8) image.push_back(0);
    // The table has to start on a multiple of 8, hence the zero bytes added above. Its end is the
    // end of the file, which Parse demands of a certificate.
    const auto certificate = static_cast<uint32_t>(image.size());
    // The first field is the blob's length, 16, with its own 8-byte header included. The eight
    // bytes after that header are filler and no real signature.
    const Bytes blob = {16, 0, 0, 0, 0x00, 0x02, 0x02, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};  // WIN_CERTIFICATE, PKCS#7
    image.insert(image.end(), blob.begin(), blob.end());
    const Layout layout = ReadLayout(image);
    // Directory 4 takes the file offset of the table, not an RVA, so the old image size can go in
    // as it is.
    SetU32(image, layout.dataDirectories + 8 * 4, certificate);
    SetU32(image, layout.dataDirectories + 8 * 4 + 4, static_cast<uint32_t>(blob.size()));

    const Bytes written = WriteOrFail(ParseOrFail(image));
    EXPECT_EQ(ReadLayout(written).DirectoryRva(written, 4), 0u);
    EXPECT_EQ(ReadLayout(written).DirectorySize(written, 4), 0u);
    // Full equality shows that the padding before the certificate is gone too, and that the
    // checksum was made for the unsigned bytes.
    EXPECT_EQ(written, expected) << "the same image as the unsigned one gives";
}

TEST(PeImageLimitsTest, AnImageNeverReadIsNotWritten) {
    const PeImage none;
    // Filled beforehand so that a Write which clears or fills its output before refusing is
    // noticed.
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(none.Write(out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, Bytes({1, 2, 3}));
    EXPECT_TRUE(none.Resources().empty());
}

TEST(PeImageLimitsTest, WriteRefusesWhatTheFormatCannotHoldAndLeavesOutAlone) {
    PeImage longName = ParseOrFail(Load("pe32.exe"));
    // A name's length is stored in 16 bits, so 65535 units is the most and this is one over.
    longName.Set(Make(ResourceKey::Name(std::string(65536, 'N')), ResourceKey::Id(1), 0, Text("x")));
    PeImage manyNames = ParseOrFail(Load("pe32.exe"));
    // The counter is wider than 16 bits on purpose: a uint16_t could not exceed 0xFFFF and the
    // loop would not end. Ids 0 to 65535 make 65536 entries, one more than the 16-bit count of a
    // directory can hold.
    for (uint32_t id = 0; id <= 0xFFFF; ++id)
        manyNames.Set(Make(ResourceKey::Id(10), ResourceKey::Id(static_cast<uint16_t>(id)), 0, {}));
    manyNames.Set(Make(ResourceKey::Id(10), ResourceKey::Name("ONE MORE"), 0, {}));
    // A copy, so removing id 0 from it leaves manyNames over the limit. It keeps 65535 ids and one
    // name, 65536 entries in all, which fits because the two kinds are counted separately.
    PeImage fine = manyNames;
    fine.Remove(ResourceKey::Id(10), ResourceKey::Id(0));

    struct Case {
        const char* what;
        // A reference, so the large images are not copied into the table; they are declared above
        // it and outlive it.
        const PeImage& pe;
        const char* reason;
    };
    const Case cases[] = {
        {.what = "a 65536-unit name", .pe = longName, .reason = "65535"},
        {.what = "65536 numbered names in one type", .pe = manyNames, .reason = "too many resource entries"},
    };
    for (const Case& c : cases) {
        Bytes out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(c.pe.Write(out, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out, Bytes({1, 2, 3})) << c.what;
    }
    // 65535 numbered and one named is still within the format.
    const PeImage again = ParseOrFail(WriteOrFail(fine));
    EXPECT_EQ(again.Resources().size(), fine.Resources().size());
}

TEST(PeImageStringTableTest, TheTableStripLeavesMovesAlong) {
    const Bytes original = Load("pe32-stripped.exe");
    ASSERT_FALSE(original.empty());
    const Layout before = ReadLayout(original);
    // Offset 12 from the signature is the file header's pointer to the symbol table. The string
    // table follows the symbols, so with none left the pointer leads straight to it.
    const size_t table = U32(original, before.peHeader + 12);
    ASSERT_NE(table, 0u) << "strip left no string table; the fixture no longer shows the case";
    // A section name over eight characters is kept in the string table, and the header holds a
    // slash and its offset. Offset 4 is the first place after the table's size field.
    ASSERT_EQ(before.sections[3].name, "/4") << "a long section name kept in the table";
    const Bytes strings(original.begin() + static_cast<std::ptrdiff_t>(table), original.end());
    // The first four bytes give the table's length with themselves included. Equality shows that
    // the table runs to the end of the file and that no symbols stand before it.
    ASSERT_EQ(U32(strings, 0), strings.size());

    PeImage pe = ParseOrFail(original);
    // Large enough to move .reloc in the file, so a pointer left at its old value would be caught
    // below.
    pe.Set(Make(ResourceKey::Id(10), ResourceKey::Id(300), 0, Payload(70000, 5)));
    const Bytes written = WriteOrFail(pe);
    const Layout after = ReadLayout(written);
    const SectionHeader& reloc = after.Section(".reloc");
    EXPECT_EQ(U32(written, after.peHeader + 12), reloc.rawPointer + reloc.rawSize) << "right after the sections";
    // The table must be moved unchanged: section names refer to offsets within it, not to places
    // in the file.
    EXPECT_EQ(Bytes(written.end() - static_cast<std::ptrdiff_t>(strings.size()), written.end()), strings);
    // Together with the pointer check this leaves no room for a gap or for bytes after the table.
    EXPECT_EQ(written.size(), size_t{reloc.rawPointer} + reloc.rawSize + strings.size());
    EXPECT_EQ(ParseOrFail(written).Resources().size(), pe.Resources().size());
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    // With an error code a folder that cannot be opened gives an empty list and no exception, and
    // the caller reports the empty list.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path().string());
    // The order of a directory listing is not defined; sorting makes every run take the files in
    // the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Real images: each is refused with a reason, or it survives a rewrite with
// a resource added: the same resources plus that one, and a second write
// gives the same bytes. The checksum each one's linker (or strip) wrote is
// PeChecksum's too.
TEST(PeImageCorpusTest, RealImagesAreRewrittenOrRefusedWithAReason) {
    // A missing corpus fails: a skip would pass the rewrite on no real image.
    const auto unstripped = testing_support::PeCorpus(64u << 20);
    ASSERT_EQ(testing_support::PeCorpusMissing(unstripped), "");
    const auto stripped = FilesIn(KELVO_BUILDER_STRIPPED_CORPUS);
    ASSERT_FALSE(stripped.empty()) << "no stripped images in " KELVO_BUILDER_STRIPPED_CORPUS
                                   << ": KELVO_PE_CORPUS held no .dll when cmake ran; reconfigure once it does";
    // Both are tested after the loop, because a corpus in which every image was refused would
    // otherwise pass without a single rewrite or comparison.
    size_t rewrittenStripped = 0, checksummed = 0;
    for (const auto* files : {&unstripped, &stripped}) {
        for (const std::string& file : *files) {
            const Bytes original = testing_support::ReadFile(file);
            PeImage pe;
            std::string error;
            if (!PeImage::Parse(original, pe, error)) {
                EXPECT_FALSE(error.empty()) << file;
                // A refusal is a fair outcome for an image from elsewhere, as long as it comes
                // with a reason.
                continue;
            }
            const size_t field = ReadLayout(original).checksum;
            // Many linkers leave the field at zero, which means no checksum, so only a filled one
            // can be compared.
            if (U32(original, field) != 0) {
                EXPECT_EQ(PeChecksum(original, field), U32(original, field)) << file << ": the checksum it came with";
                ++checksummed;
            }
            // Copied before Set changes the list, so that the expected result can be built without
            // asking the edited image.
            const std::vector<Resource> before = pe.Resources();
            const Resource added = Make(ResourceKey::Name("KELVO"), ResourceKey::Id(1), 0, Payload(100000, 9));
            pe.Set(added);
            const Bytes written = WriteOrFail(pe);
            const PeImage again = ParseOrFail(written);
            std::vector<Resource> expected = before;
            expected.insert(expected.begin(), added);  // a name sorts before every numbered type
            EXPECT_EQ(Describe(again.Resources()), Describe(expected)) << file;
            // Writing again without changes has to reproduce the file, so offsets, padding and
            // checksum must not drift from one write to the next.
            EXPECT_EQ(WriteOrFail(again), written) << file;
            const size_t writtenField = ReadLayout(written).checksum;
            EXPECT_EQ(U32(written, writtenField), PeChecksum(written, writtenField)) << file << ": the checksum written";
            // The lists are told apart by address; only rewrites of stripped images count towards
            // the demand below.
            if (files == &stripped) ++rewrittenStripped;
        }
    }
    // Puts the number into the test report, where a shrinking corpus shows even while the test
    // still passes.
    RecordProperty("rewritten", static_cast<int>(rewrittenStripped));
    EXPECT_GT(rewrittenStripped, 0u) << "no stripped corpus image could be rewritten";
    EXPECT_GT(checksummed, 0u) << "no corpus image came with a checksum to compare";
}

}  // namespace
