// The product manifest kelvo-build reads: what it accepts, what it refuses,
// the install list it makes.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <optional>

#include "payload/InstallList.h"
#include "InstallManifest.h"
#include "Text.h"

namespace {

// Feeds manifest text to packer::ParseManifest and checks the entries or the error it leaves
// behind. Parsed entries then go on through packer::InstallListXml to the installer's own list
// reader, through packer::ResourceScript, and through the GBK conversion. Entries and error are
// output arguments that each test declares for itself, so no state passes between tests. The table
// test looks only at the outcome and the message; the others look at the ids, paths and text that
// a good parse yields.
TEST(PackManifest, RefusesWhatWouldEscapeOrBreakTheList) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string error;  // empty: accepted
    } const cases[] = {
        {"product shape", "folder \\Obelin\n# comment\nfolder \\Obelin\\Bin\n"
                          "file \\Obelin\\Bin\\x.dll DLL 201  # trailing comment\n", ""},
        {"parent dir", "folder \\Obelin\nfile \\Obelin\\..\\x.dll DLL 1\n", "line 2: '\\Obelin\\..\\x.dll' escapes"},
        {"dot dot alone", "folder \\..\n", "line 1: '\\..' escapes"},
        {"absolute", "file C:\\Windows\\x.dll DLL 1\n", "line 1: 'C:\\Windows\\x.dll' escapes"},
        {"drive inside", "folder \\Obelin\nfile \\Obelin\\D:x DLL 1\n", "line 2: '\\Obelin\\D:x' escapes"},
        {"stream", "folder \\A\nfile \\A\\x:y DAT 1\n", "line 2: '\\A\\x:y' escapes"},
        {"no backslash", "folder Obelin\n", "line 1: 'Obelin' escapes"},
        {"unc", "folder \\\\server\\share\n", "line 1: '\\\\server\\share' escapes"},
        {"folder not listed", "file \\Obelin\\x.dll DLL 1\n", "line 1: '\\Obelin\\x.dll' is in a folder not listed"},
        {"folder listed late", "file \\A\\x DAT 1\nfolder \\A\n", "line 1: '\\A\\x' is in a folder"},
        {"resource twice", "folder \\A\nfile \\A\\x DAT 7\nfile \\A\\y dat 7\n", "line 3: resource id 7 is taken"},
        // The checksum table knows payloads by number alone.
        {"id twice, other type", "folder \\A\nfile \\A\\x DAT 7\nfile \\A\\y EXE 7\n", "line 3: resource id 7 is taken"},
        {"the list's own id", "folder \\A\nfile \\A\\x XML 158\n", "line 2: resource XML 158 is taken"},
        {"the release settings' id", "folder \\A\nfile \\A\\x release 160\n",
         "line 2: resource release 160 is taken"},
        {"path twice", "folder \\A\nfile \\A\\x DAT 1\nfile \\a\\X DAT 2\n", "line 3: '\\a\\X' is listed twice"},
        {"bad id", "folder \\A\nfile \\A\\x DAT 70000\n", "line 2: bad resource id '70000'"},
        {"bad type", "folder \\A\nfile \\A\\x 9X 1\n", "line 2: bad resource type '9X'"},
        {"id left out", "folder \\A\nfile \\A\\x DAT\n", ""},
        {"words after the id", "folder \\A\nfile \\A\\x DAT 1 2\n", "line 2: expected: file PATH TYPE [ID]"},
        {"no type", "folder \\A\nfile \\A\\x\n", "line 2: expected: file PATH TYPE [ID]"},
        {"unknown kind", "dir \\A\n", "line 1: unknown entry 'dir'"},
        // Names with blanks and '#' in quotes; a comment only where a field
        // would start; an editor's byte-order mark and CR LF line ends.
        {"quoted names, mark, CR LF",
         "\xEF\xBB\xBF" "folder \\A\r\nfile \"\\A\\Release Notes.txt\" TXT 1 # note\r\n"
         "file \"\\A\\C# Guide.pdf\" PDF\r\n#file \\A\\x DAT\r\n", ""},
        {"'#' inside a word", "folder \\A\nfile \\A\\C#.txt TXT\n", ""},
        {"a quote not closed", "folder \\A\nfile \"\\A\\x TXT\n", "line 2: a quote is not closed"},
        {"a blank unquoted", "folder \\A\nfile \\A\\Read me.txt TXT\n", "line 2: bad resource type 'me.txt'"},
        {"names Windows takes as one", "folder \\A\nfile \\A\\\xD0\xAF DAT\nfile \\A\\\xD1\x8F DAT\n",
         "line 3: '\\A\\\xD1\x8F' is listed twice"},
        {"a device name", "folder \\A\nfile \\A\\nul.txt DAT\n", "line 2: '\\A\\nul.txt' has a device name"},
        {"a wildcard", "folder \\A\nfile \\A\\a*b DAT\n", "line 2: '\\A\\a*b' has a character Windows"},
        {"a trailing dot", "folder \\A.\n", "line 1: '\\A.' has a name ending in a dot"},
        {"a control character shown", "folder \\A\x01\n", "line 1: '\\A\\x01' has a character Windows"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so neither entries nor a message from the row before can colour the
        // result.
        std::vector<packer::ManifestEntry> entries;
        std::string error;
        const bool ok = packer::ParseManifest(c.manifest, entries, error);
        EXPECT_EQ(ok, c.error.empty()) << c.name << ": " << error;
        // The message is cut to the expected length before comparing. For an accepted row both
        // sides are empty, so such a row rests on the check above.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name;
    }
}

TEST(PackManifest, ListReadsBackAsTheInstallerSeesIt) {
    std::vector<packer::ManifestEntry> entries;
    std::string error;
    // The names are chosen for XML: a bare & is not allowed in it, and an apostrophe would end a
    // single-quoted attribute. Both must come back unchanged from the installer's parser. Id 301
    // stands before 201 so that the resource script below shows which order it keeps.
    ASSERT_TRUE(packer::ParseManifest("folder \\Obelin\nfolder \\Obelin\\A&B\n"
                                      "file \"\\Obelin\\A&B\\it's.dat\" DAT 301\n"
                                      "file \\Obelin\\Tarnix.exe EXE 201\n",
                                      entries, error))
        << error;
    const std::string xml = packer::InstallListXml(entries);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The header names gb2312 although the text is not converted here; these names are all ASCII,
    // whose bytes are the same in both encodings, so the parser can take the text as it is.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Path>\n", 0), 0u);
    TiXmlDocument doc;
    install::ParseInstallList(doc, xml.data(), xml.size());
    const auto read = install::ReadInstallEntries(doc);
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].src, entries[i].src);
        EXPECT_EQ(read[i].kind == install::InstallEntry::Kind::Folder, entries[i].isFolder);
        EXPECT_EQ(read[i].type, entries[i].type);
        EXPECT_EQ(read[i].id, entries[i].id);
    }
    const std::string rc = packer::ResourceScript(entries, "/o/list.xml", "/o");
    // The first line is dropped and the rest compared exactly. After the list (158) and the
    // checksum table (159) comes one line per file in manifest order, with the type in lower case
    // and the payload named by its id: DAT 301 gives 301 dat "/o/301.huf". The two folders give no
    // line.
    EXPECT_EQ(rc.substr(rc.find('\n') + 1),
              "158 xml \"/o/list.xml\"\n159 sums \"/o/checksums.txt\"\n301 dat \"/o/301.huf\"\n"
              "201 exe \"/o/201.huf\"\n");
}

TEST(PackManifest, FilesWithoutAnIdTakeTheFreeOnesInOrder) {
    std::vector<packer::ManifestEntry> entries;
    std::string error;
    // Only b states an id. The numbers for a, c and d come from one sequence shared by all types,
    // which is why d, the only XML file, gets 204 and does not start a count of its own.
    ASSERT_TRUE(packer::ParseManifest("folder \\P\nfile \\P\\a DAT\nfile \\P\\b EXE 202\n"
                                      "file \\P\\c DAT\nfile \\P\\d XML\n",
                                      entries, error))
        << error;
    // One folder and four files; the folder is entry 0, so the files start at index 1.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].id, 201);
    EXPECT_EQ(entries[2].id, 202);
    EXPECT_EQ(entries[3].id, 203);  // 202 is given to b, whatever its type
    EXPECT_EQ(entries[4].id, 204);
}

TEST(PackManifest, TheInstallListHoldsNamesAsGbkAndRefusesNamesGbkLacks) {
    const std::string base = "folder \\Obelin\nfile \\Obelin\\Tarnix.exe EXE 301\n";
    std::vector<packer::ManifestEntry> entries;
    std::string error;
    ASSERT_TRUE(packer::ParseManifest(base + "file \\Obelin\\数据.dat DAT 302\n", entries, error)) << error;
    // The list is built as UTF-8 and converted as a whole, header included.
    const std::optional<std::string> list = framework::GbkFromUtf8Exactly(packer::InstallListXml(entries));
    ASSERT_TRUE(list);
    // Two bytes for each of the two characters, where UTF-8 has three. The dot also ends the last
    // hex escape; a hex digit straight after it would be read as part of the escape.
    EXPECT_NE(list->find("\\Obelin\\\xca\xfd\xbe\xdd.dat"), std::string::npos) << *list;
    // A character beyond the 16-bit range, four bytes in UTF-8. It is refused while parsing, where
    // the message can still name the manifest line, and not first when the list is converted.
    EXPECT_FALSE(packer::ParseManifest(base + "file \\Obelin\\\xF0\x9F\x98\x80.dat DAT 302\n", entries, error));
    EXPECT_NE(error.find("line 3: '\\Obelin\\\xF0\x9F\x98\x80.dat' has a character that GBK lacks"),
              std::string::npos) << error;
}

}  // namespace
