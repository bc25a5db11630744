// Images PeImage must refuse, each with its reason, and damaged bytes it
// must survive: a table of single faults made in a test stub, a truncation
// sweep and a corruption sweep.
#include "PeImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PeFixtures.h"

namespace {

using builder::PeImage;
using namespace pe_fixtures;

// Offsets in pe32.exe's resource tree: root (DAT, SKIN; 6, 10, 16), the
// first type's directory, its first name's directory, that name's first
// language entry and data entry; and type 10's name directory (101: two
// languages).
struct Tree {
    size_t start = 0;  // file offset of the tree
    // These are file offsets as well, with start already added, so a fault can patch them
    // directly.
    size_t firstType = 0, firstName = 0, firstLanguage = 0, firstData = 0;
    size_t rcdataNames = 0, rcdataLanguages = 0;
    std::vector<size_t> dataEntries;  // all of them
};

// A directory has a 16-byte header and then 8-byte entries, each a name or id followed by a
// target. Entry 1's target is thus read at directory + 28. The target counts from the start of the
// tree, and its top bit only marks a subdirectory, so it is masked off.
size_t Target(const Bytes& b, size_t tree, size_t directory, size_t entry) {
    return tree + (U32(b, directory + 20 + 8 * entry) & 0x7FFFFFFFu);
}

Tree FindTree(const Bytes& b) {
    Tree t;
    t.start = ReadLayout(b).Section(".rsrc").rawPointer;
    t.firstType = Target(b, t.start, t.start, 0);
    t.firstName = Target(b, t.start, t.firstType, 0);
    // The entry itself, just past the directory header, whereas firstData is what that entry
    // points to.
    t.firstLanguage = t.firstName + 16;
    t.firstData = Target(b, t.start, t.firstName, 0);
    // The root lists DAT, SKIN, 6, 10, 16, so entry 3 is type 10.
    t.rcdataNames = Target(b, t.start, t.start, 3);
    t.rcdataLanguages = Target(b, t.start, t.rcdataNames, 0);
    // Named and numbered entries are counted apart but stand in one array, so the sum covers both.
    // Adding as size_t keeps two large counts from wrapping at 16 bits.
    auto count = [&](size_t directory) { return size_t{U16(b, directory + 12)} + U16(b, directory + 14); };
    // The tree is walked at its fixed depth of type, name and language, without checks for loops
    // or bounds; it must run on the undamaged fixture.
    for (size_t type = 0; type < count(t.start); ++type) {
        const size_t names = Target(b, t.start, t.start, type);
        for (size_t name = 0; name < count(names); ++name) {
            const size_t languages = Target(b, t.start, names, name);
            for (size_t language = 0; language < count(languages); ++language)
                t.dataEntries.push_back(Target(b, t.start, languages, language));
        }
    }
    return t;
}

struct Fault {
    const char* what;
    // Changes the image in place. The layout and tree it receives were measured before the change,
    // so they still give the offsets of the valid image.
    std::function<void(Bytes&, const Layout&, const Tree&)> make;
    // Matched as a substring, which keeps the row valid when the rest of the message changes.
    const char* reason;  // a part of the one-line reason
};

// Patches count from the start of a structure. A data directory entry takes 8 bytes, so +16 is
// number 2, the resources, and +32 is number 4, the certificate. In a section header +12 is the
// address in memory and +20 the file pointer. In a tree directory the first entry's key is at +16
// and its target at +20; the root's third key is therefore at 16 + 8 * 2, where 0x10006 replaces
// id 6.
const Fault kFaults[] = {
    {"empty file", [](Bytes& b, auto&, auto&) { b.clear(); }, "no MZ header"},
    {"cut after the DOS header", [](Bytes& b, auto&, auto&) { b.resize(64); }, "e_lfanew"},
    {"e_lfanew far past the end", [](Bytes& b, auto&, auto&) { SetU32(b, 0x3C, 0xFFFFFFF0u); }, "e_lfanew"},
    {"no PE signature", [](Bytes& b, const Layout& l, auto&) { b[l.peHeader] = 'X'; }, "no PE signature"},
    {"unknown optional header", [](Bytes& b, const Layout& l, auto&) { SetU16(b, l.optionalHeader, 0x999); },
     "magic"},
    {"optional header longer than the file",
     [](Bytes& b, const Layout& l, auto&) { SetU16(b, l.peHeader + 20, 0xFFFF); }, "optional header"},
    {"data directory count past the optional header",
     [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.dataDirectories - 4, 17); }, "data directory count"},
    {"no sections", [](Bytes& b, const Layout& l, auto&) { SetU16(b, l.peHeader + 6, 0); }, "section count"},
    {"97 sections", [](Bytes& b, const Layout& l, auto&) { SetU16(b, l.peHeader + 6, 97); }, "section count"},
    {"section table past the end",
     [](Bytes& b, const Layout& l, auto&) { b.resize(l.sections[0].header + 80); }, "section table"},
    {"cut in the middle", [](Bytes& b, auto&, auto&) { b.resize(b.size() / 2); }, "truncated"},
    {"bad file alignment", [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.optionalHeader + 36, 3); },
     "alignments"},
    {"a section over the headers",
     [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.sections[0].header + 20, 0); }, "overlaps the headers"},
    {"headers that claim a section",
     [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.optionalHeader + 60, l.sections[0].rawPointer + 0x200); },
     "overlaps the headers"},
    {"sections out of order in memory",
     [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.sections[1].header + 12, l.sections[0].virtualAddress); },
     "overlaps the one before"},
    {"no resource directory", [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.dataDirectories + 16, 0); },
     "no resources"},
    {"resources inside a section",
     [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.dataDirectories + 16, l.DirectoryRva(b, 2) + 8); },
     "does not start a section"},
    {"a debug section after .rsrc",
     [](Bytes& b, const Layout& l, auto&) { std::copy_n(".debug\0\0", 8, &b[l.Section(".reloc").header]); },
     "only .reloc can be moved"},
    {"an import table inside .rsrc",
     [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.dataDirectories + 8, l.DirectoryRva(b, 2) + 4); },
     "data directory 1 points into .rsrc"},
    {"a load configuration between .rsrc and .reloc",
     [](Bytes& b, const Layout& l, auto&) { SetU32(b, l.dataDirectories + 8 * 10, l.DirectoryRva(b, 2) + 0x800); },
     "data directory 10 points into .rsrc or past it"},
    {"overlay after the last section", [](Bytes& b, auto&, auto&) { b.insert(b.end(), 100, 0x5A); }, "overlay"},
    {"a certificate that does not end the file",
     [](Bytes& b, const Layout& l, const Tree& t) {
         // Unlike the other data directories, the certificate's holds a file offset and not an
         // RVA. This one points at the resource tree, and 16 bytes from there do not reach the end
         // of the file.
         SetU32(b, l.dataDirectories + 32, static_cast<uint32_t>(t.start));
         SetU32(b, l.dataDirectories + 36, 16);
     },
     "certificate"},
    {"a directory loop", [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.start + 20, 0x80000000u); }, "loop"},
    {"a directory below the languages",
     [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.firstLanguage + 4, 0x80000000u); }, "too deep"},
    {"data where a directory belongs",
     [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.start + 20, U32(b, t.start + 20) & 0x7FFFFFFFu); },
     "where a directory belongs"},
    {"a directory past the section",
     [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.start + 20, 0xFFFFFFF0u); }, "outside the resource section"},
    {"entries past the section", [](Bytes& b, auto&, const Tree& t) { SetU16(b, t.start + 14, 0xFFFF); },
     "run past the resource section"},
    {"a name past the section", [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.start + 16, 0xFFFFFFF0u); },
     "resource name"},
    {"an id over 16 bits", [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.start + 16 + 8 * 2, 0x10006); },
     "does not fit 16 bits"},
    {"a language by name",
     [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.firstLanguage, U32(b, t.start + 16)); }, "language given by name"},
    {"data RVA outside every section",
     [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.firstData, 0xFFFFFF00u); }, "outside the image's sections"},
    {"data running past its section",
     [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.firstData + 4, 0x7FFFFFFFu); }, "outside the image's sections"},
    {"every entry naming all of .text",
     [](Bytes& b, const Layout& l, const Tree& t) {
         // All entries share one range, that of the first section. The expected reason is about
         // their sum, so a check of each entry alone is not enough to pass this row.
         for (size_t entry : t.dataEntries) {
             SetU32(b, entry, l.sections[0].virtualAddress);
             SetU32(b, entry + 4, l.sections[0].virtualSize);
         }
     },
     "adds up to more than the file"},
    {"one language twice",
     [](Bytes& b, auto&, const Tree& t) { SetU32(b, t.rcdataLanguages + 16 + 8, 0x0409); }, "appears twice"},
};

// Each row of kFaults becomes a test of its own, so one wrong reason does not hide the others.
class PeImageRefusalTest : public testing::TestWithParam<Fault> {};

INSTANTIATE_TEST_SUITE_P(Faults, PeImageRefusalTest, testing::ValuesIn(kFaults), [](const auto& p) {
    std::string name;
    // Test names may hold only letters, digits and underscores: "no PE signature" becomes
    // no_PE_signature. Names must also be unique, so two rows may not differ in punctuation alone.
    // The cast is needed because isalnum is undefined for negative values.
    for (const char* c = p.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST_P(PeImageRefusalTest, IsRefusedWithItsReason) {
    Bytes image = Load("pe32.exe");
    ASSERT_FALSE(image.empty());
    {
        // The untouched fixture must parse first; otherwise the refusal below could come from the
        // fixture and not from the fault.
        PeImage pe;
        std::string error;
        ASSERT_TRUE(PeImage::Parse(image, pe, error)) << "the fixture itself: " << error;
    }
    // Both readers trust the image, so they have to run before the fault is made.
    const Layout layout = ReadLayout(image);
    const Tree tree = FindTree(image);
    GetParam().make(image, layout, tree);

    PeImage pe;
    std::string error;
    EXPECT_FALSE(PeImage::Parse(image, pe, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos)
        << "expected a reason with \"" << GetParam().reason << "\", got \"" << error << "\"";
    // pe_edit prints the reason after its own prefix and adds the line end itself.
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

// The reason has to mention strip, so a refusal for some other cause, such as a missing MZ header,
// does not pass.
TEST(PeImageRefusalSweepTest, AnUnstrippedImageIsRefusedWithTheWayOut) {
    PeImage pe;
    std::string error;
    EXPECT_FALSE(PeImage::Parse(Load("pe64-unstripped.exe"), pe, error));
    EXPECT_NE(error.find("strip"), std::string::npos) << error;
}

TEST(PeImageRefusalSweepTest, EveryShorterImageIsRefused) {
    const Bytes image = Load("pe64.exe");
    // Lengths 0 to 2048 are tried one by one, then every 61st: 2109, 2170 and so on. The odd step
    // makes the later cuts fall both on and off aligned offsets. The full length is left out, as
    // that image is valid.
    for (size_t size = 0; size < image.size(); size += size < 2048 ? 1 : 61) {
        PeImage pe;
        std::string error;
        EXPECT_FALSE(PeImage::Parse(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size)), pe, error))
            << size << " bytes";
        EXPECT_FALSE(error.empty()) << size << " bytes";
    }
}

// Every byte of the headers and of the resource tree inverted in turn: a
// refusal, or an image whose rewrite reads back the same.
TEST(PeImageRefusalSweepTest, DamagedBytesAreRefusedOrRewrittenFaithfully) {
    const Bytes image = Load("pe32.exe");
    ASSERT_FALSE(image.empty());
    const Layout layout = ReadLayout(image);
    const SectionHeader& rsrc = layout.Section(".rsrc");
    std::vector<size_t> offsets;
    // The headers end with the last section's 40-byte entry, so the DOS header and stub are swept
    // too.
    for (size_t at = 0; at < layout.sections.back().header + 40; ++at) offsets.push_back(at);
    // Bounded by virtualSize and not rawSize, which leaves out the padding after the resources.
    for (size_t at = rsrc.rawPointer; at < rsrc.rawPointer + rsrc.virtualSize; ++at) offsets.push_back(at);
    size_t refused = 0;
    for (size_t at : offsets) {
        Bytes damaged = image;
        // Inverting all eight bits means the byte is sure to differ from the original. Each round
        // starts from a fresh copy, so faults do not add up.
        damaged[at] ^= 0xFF;
        PeImage pe;
        std::string error;
        if (!PeImage::Parse(damaged, pe, error)) {
            EXPECT_FALSE(error.empty()) << "byte " << at;
            ++refused;
            continue;
        }
        Bytes written;
        // Write may still refuse an image that Parse took. That is allowed if it gives a reason,
        // but it is not counted in refused.
        if (!pe.Write(written, error)) {
            EXPECT_FALSE(error.empty()) << "byte " << at;
            continue;
        }
        PeImage again;
        ASSERT_TRUE(PeImage::Parse(written, again, error)) << "byte " << at << ": " << error;
        // An assertion that stops the test, because the loop below indexes both lists with one
        // index.
        ASSERT_EQ(again.Resources().size(), pe.Resources().size()) << "byte " << at;
        for (size_t i = 0; i < pe.Resources().size(); ++i) {
            EXPECT_EQ(again.Resources()[i].data, pe.Resources()[i].data) << "byte " << at;
            EXPECT_TRUE(again.Resources()[i].name == pe.Resources()[i].name) << "byte " << at;
        }
    }
    // A parser that accepted every damaged image could still get through the loop, so at least one
    // refusal is demanded.
    EXPECT_GT(refused, 0u);
}

}  // namespace
