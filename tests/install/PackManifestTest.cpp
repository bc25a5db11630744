// The packer's manifest: what it accepts, what it refuses, what it writes.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InstallList.h"
#include "InstallManifest.h"
#include "PackProduct.h"
#include "TestFiles.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::string& path) {
    const std::vector<unsigned char> bytes = testing_support::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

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
        {"resource twice", "folder \\A\nfile \\A\\x DAT 7\nfile \\A\\y dat 7\n", "line 3: resource dat 7 is taken"},
        {"the list's own id", "folder \\A\nfile \\A\\x XML 158\n", "line 2: resource XML 158 is taken"},
        {"the release settings' id", "folder \\A\nfile \\A\\x release 160\n",
         "line 2: resource release 160 is taken"},
        {"path twice", "folder \\A\nfile \\A\\x DAT 1\nfile \\a\\X DAT 2\n", "line 3: '\\a\\X' is listed twice"},
        {"bad id", "folder \\A\nfile \\A\\x DAT 70000\n", "line 2: bad resource id '70000'"},
        {"bad type", "folder \\A\nfile \\A\\x 9X 1\n", "line 2: bad resource type '9X'"},
        {"missing id", "folder \\A\nfile \\A\\x DAT\n", "line 2: expected: file PATH TYPE ID"},
        {"unknown kind", "dir \\A\n", "line 1: unknown entry 'dir'"},
    };
    for (const Case& c : cases) {
        std::vector<packer::ManifestEntry> entries;
        std::string error;
        const bool ok = packer::ParseManifest(c.manifest, entries, error);
        EXPECT_EQ(ok, c.error.empty()) << c.name << ": " << error;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name;
    }
}

TEST(PackManifest, ListReadsBackAsTheInstallerSeesIt) {
    std::vector<packer::ManifestEntry> entries;
    std::string error;
    ASSERT_TRUE(packer::ParseManifest("folder \\Obelin\nfolder \\Obelin\\A&B\n"
                                      "file \\Obelin\\A&B\\\"q\".dat DAT 301\n"
                                      "file \\Obelin\\Tarnix.exe EXE 201\n",
                                      entries, error))
        << error;
    const std::string xml = packer::InstallListXml(entries);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Path>\n", 0), 0u);
    TiXmlDocument doc;
    install::ParseInstallList(doc, xml.data(), xml.size());
    const auto read = install::ReadInstallEntries(doc);
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].src, entries[i].src);
        EXPECT_EQ(read[i].kind == install::InstallEntry::Kind::Folder, entries[i].isFolder);
        EXPECT_EQ(read[i].type, entries[i].type);
        EXPECT_EQ(read[i].id, entries[i].id);
    }
    const std::string rc = packer::ResourceScript(entries, "/o/list.xml", "/o");
    EXPECT_EQ(rc.substr(rc.find('\n') + 1),
              "158 xml \"/o/list.xml\"\n159 sums \"/o/checksums.txt\"\n301 dat \"/o/301.huf\"\n"
              "201 exe \"/o/201.huf\"\n");
}

// The release settings the build hands the packer go into the setup beside
// the payloads; bad ones are refused before anything is written.
TEST(PackProduct, EmbedsTheReleaseSettingsItIsGivenAndRefusesBadOnes) {
    testing_support::TempDir temp;
    const std::string product = temp.path() + "/product", out = temp.path() + "/out";
    std::filesystem::create_directories(std::filesystem::u8path(product + "/Obelin"));
    std::filesystem::create_directories(std::filesystem::u8path(out));
    testing_support::WriteFile(product + "/Obelin/a.txt", {'k'});
    const std::string manifest = temp.path() + "/p.manifest";
    testing_support::WriteFile(manifest, Bytes("folder \\Obelin\nfile \\Obelin\\a.txt TXT 201\n"));

    std::string error;
    for (const std::string& bad : {std::string("version=1.0\n"), std::string("version=1\nurl=http://k.example\n")}) {
        EXPECT_FALSE(packer::PackProduct(product, manifest, out, error, bad)) << bad;
        EXPECT_EQ(error.rfind("release settings: ", 0), 0u) << error;
        EXPECT_FALSE(testing_support::FileExists(out + "/payloads.rc")) << "nothing written for " << bad;
        EXPECT_FALSE(testing_support::FileExists(out + "/release.txt")) << "nothing written for " << bad;
    }

    ASSERT_TRUE(packer::PackProduct(product, manifest, out, error, "url=https://k.example\nversion=2.5\n")) << error;
    EXPECT_EQ(Text(out + "/release.txt"), "version=2.5\nurl=https://k.example\n");
    EXPECT_NE(Text(out + "/payloads.rc").find("160 release \"" + out + "/release.txt\"\n"), std::string::npos)
        << Text(out + "/payloads.rc");

    // Without settings (a test's own pack) there are none.
    std::filesystem::remove(std::filesystem::u8path(out + "/release.txt"));
    ASSERT_TRUE(packer::PackProduct(product, manifest, out, error)) << error;
    EXPECT_FALSE(testing_support::FileExists(out + "/release.txt"));
    EXPECT_EQ(Text(out + "/payloads.rc").find(" release "), std::string::npos);
}

TEST(PackManifest, ChineseNamesBecomeGbk) {
    std::string gbk;
    ASSERT_TRUE(packer::Utf8ToGbk("\\Obelin\\数据.dat", gbk));
    EXPECT_EQ(gbk, "\\Obelin\\\xca\xfd\xbe\xdd.dat");
}

}  // namespace
