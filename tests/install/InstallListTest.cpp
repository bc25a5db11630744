/*
 * Checks how the XML install list becomes a vector of entries, and how the resource ids in it are
 * read. Each XML text goes through Read, which parses it and extracts the entries, and Describe
 * then folds the entries into one short string, so a row of the table compares a whole result,
 * order included, with one expected text. Unusable elements and broken input are expected to give
 * fewer entries or none. The id rules are also tested directly, without any XML around them.
 */
#include <gtest/gtest.h>

#include <string>

#include <tinyxml.h>

#include "payload/InstallList.h"

namespace {

using install::InstallEntry;
using Kind = InstallEntry::Kind;

// The outcome of the parse is not looked at here: a document that failed to parse still goes to
// ReadInstallEntries, which is expected to answer with an empty vector, as the rows for an empty
// resource and for garbage show.
std::vector<InstallEntry> Read(const std::string& xml) {
    TiXmlDocument doc;
    install::ParseInstallList(doc, xml.data(), xml.size());
    return install::ReadInstallEntries(doc);
}

// Each entry ends with a semicolon, so an entry with an empty path still shows: a folder \A
// followed by an unknown element without src gives "D \A;O ;". Type and id are printed for files
// alone.
std::string Describe(const std::vector<InstallEntry>& entries) {
    std::string out;
    for (const InstallEntry& e : entries) {
        out += e.kind == Kind::Folder ? "D " : e.kind == Kind::File ? "F " : "O ";
        out += e.src;
        if (e.kind == Kind::File) out += " " + e.type + "#" + std::to_string(e.id);
        out += ";";
    }
    return out;
}

TEST(InstallList, ElementsInDocumentOrder) {
    struct Case {
        const char* name;
        std::string xml;
        std::string expected;
    } const cases[] = {
        {"product shape",
         "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Path>\n"
         "  <Dictionery src=\"\\Obelin\"/>\n  <!-- a comment -->text\n"
         "  <File src=\"\\Obelin\\Tarnix.exe\" type=\"EXE\" id=\"201\"/>\n</Path>\n",
         "D \\Obelin;F \\Obelin\\Tarnix.exe EXE#201;"},
        {"top element name plays no part", "<Other><Dictionery src=\"\\A\"/></Other>", "D \\A;"},
        {"names compare with case",
         "<Path><dictionery src=\"\\A\"/><file src=\"\\A\\b\" type=\"DAT\" id=\"1\"/></Path>",
         "O \\A;O \\A\\b;"},
        {"unknown element kept for the emptying walk",
         "<Path><Folder src=\"\\A\"/><Note/></Path>", "O \\A;O ;"},
        {"id is read as leading digits",
         "<Path><File src=\"\\a\" type=\"DAT\" id=\"42abc\"/></Path>", "F \\a DAT#42;"},
        {"missing attributes are skipped",
         "<Path><Dictionery/><File type=\"DAT\" id=\"1\"/><File src=\"\\a\" id=\"1\"/>"
         "<File src=\"\\a\" type=\"DAT\"/><File src=\"\\b\" type=\"DAT\" id=\"2\"/></Path>",
         "F \\b DAT#2;"},
        {"unusable ids are skipped",
         "<Path><File src=\"\\a\" type=\"DAT\" id=\"0\"/><File src=\"\\a\" type=\"DAT\" id=\"65536\"/>"
         "<File src=\"\\a\" type=\"DAT\" id=\"x1\"/><File src=\"\\a\" type=\"\" id=\"1\"/></Path>",
         ""},
        {"escaping paths are skipped",
         "<Path><Dictionery src=\"\\..\"/><File src=\"\\..\\evil.dll\" type=\"DLL\" id=\"1\"/>"
         "<File src=\"C:\\evil.dll\" type=\"DLL\" id=\"1\"/><Other src=\"\\..\"/></Path>",
         "O ;"},
        // The builder's name rule: a name Windows refuses or changes would
        // fail the install half-way, so a list that holds one (a damaged or
        // foreign setup) has those entries skipped like escaping ones.
        {"names Windows cannot create are skipped",
         "<Path><Dictionery src=\"\\A\"/><File src=\"\\A\\a*b\" type=\"DAT\" id=\"1\"/>"
         "<File src=\"\\A\\NUL\" type=\"DAT\" id=\"2\"/><Dictionery src=\"\\A\\notes.\"/>"
         "<File src=\"\\A\\com9.txt\" type=\"DAT\" id=\"3\"/><File src=\"\\A\\C# Guide.pdf\" type=\"PDF\" id=\"4\"/>"
         "</Path>",
         "D \\A;F \\A\\C# Guide.pdf PDF#4;"},
        {"no top element", "<?xml version=\"1.0\"?>", ""},
        {"empty resource", "", ""},
        {"not XML at all", "\x01\x02garbage<<", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(Read(c.xml)), c.expected) << c.name;
}

TEST(InstallList, ParsesExactlyTheGivenBytes) {
    // A resource is not zero-terminated: bytes past its end must not count.
    const std::string bytes = "<Path><Dictionery src=\"\\A\"/></Path><Extra/>";
    // The length given to the parser ends behind the closing Path tag, which makes 35 bytes. The
    // Extra element lies directly behind them in the same buffer, so a parser that read on to the
    // terminating zero would meet it.
    const size_t listEnd = bytes.find("<Extra");
    TiXmlDocument doc;
    install::ParseInstallList(doc, bytes.data(), listEnd);
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
    EXPECT_EQ(Describe(install::ReadInstallEntries(doc)), "D \\A;");
}

// The list is stored as GBK; its paths come out as UTF-8, like every path
// inside the installer.
TEST(InstallList, GbkNamesAreReadAsUtf8) {
    // A hex escape takes in as many hex digits as follow it. The last one ends here because a dot
    // comes next; a name going on with a letter from a to f would need the literal split.
    const std::string stored = "\\Obelin\\\xca\xfd\xbe\xdd.dat";  // 数据 in GBK
    const std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?><Path><File src=\"" + stored +
                            "\" type=\"DAT\" id=\"7\"/></Path>";
    const auto entries = Read(xml);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].src, "\\Obelin\\数据.dat");
}

// Usable ids are 1 to 65535, and text after the leading digits is dropped, so "7z" gives 7. The
// value 65536 must be refused rather than cut to 16 bits, where it would turn into 0.
TEST(InstallList, ResourceIds) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t id;
    } const cases[] = {
        {"158", true, 158}, {"65535", true, 65535}, {"7z", true, 7},   {"0", false, 0},
        {"65536", false, 0}, {"", false, 0},        {"-1", false, 0},  {nullptr, false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t id = 0;
        EXPECT_EQ(install::ParseResourceId(c.text, id), c.ok) << (c.text ? c.text : "(null)");
        // The id is compared for accepted texts alone; what a refused text leaves in it is not
        // fixed by this test.
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
}

}  // namespace
