// The winget manifest writer: what each file says, how texts are quoted,
// and which releases are refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "HeaderExitCodes.h"
#include "WingetManifest.h"
#include "app/ExitCodeValues.h"

namespace {

using builder::ManifestFile;
using builder::WingetRelease;

// A release that passes every check, returned fresh so each test can change its own copy. Fields
// not set here keep the defaults of WingetRelease, and the tests below expect those defaults, such
// as the identifier Kelvo.Kelvo and the locale zh-CN.
WingetRelease GoodRelease() {
    WingetRelease r;
    r.packageVersion = "1.2.3";
    r.publisherUrl = "https://www.kelvo.example";
    r.installerUrl = "https://download.kelvo.example/1.2.3/kelvo_setup.exe";
    // 64 hex digits in mixed case: the check has to accept both cases, and the installer file has
    // to show them all as capitals.
    r.installerSha256 = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";
    r.architecture = "x64";
    return r;
}

// Matches whole lines only, with their indentation. The newline put in front lets the first line
// match too, and the text must end in a newline for its last line to match. The argument may span
// several lines, which then have to follow each other directly.
bool Has(const ManifestFile& file, const std::string& line) {
    return ("\n" + file.text).find("\n" + line + "\n") != std::string::npos;
}

TEST(WingetManifest, ThreeFilesNamedAfterThePackage) {
    const std::vector<ManifestFile> files = builder::WingetManifests(GoodRelease());
    // Stops the test here, since the lines below index three files.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "Kelvo.Kelvo.yaml");
    EXPECT_EQ(files[1].name, "Kelvo.Kelvo.installer.yaml");
    EXPECT_EQ(files[2].name, "Kelvo.Kelvo.locale.zh-CN.yaml");
    // In the order of the files, so kinds[i] belongs to files[i].
    const char* kinds[] = {"version", "installer", "defaultLocale"};
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string kind = kinds[i];
        // rfind from position 0 can match only at the start, so this asks whether the text begins
        // with the schema line, without searching the rest.
        EXPECT_EQ(files[i].text.rfind("# yaml-language-server: $schema=https://aka.ms/winget-manifest." + kind +
                                          ".1.10.0.schema.json\n",
                                      0),
                  0u)
            << files[i].text;
        EXPECT_TRUE(Has(files[i], "ManifestType: \"" + kind + "\"")) << files[i].text;
        EXPECT_TRUE(Has(files[i], "ManifestVersion: \"1.10.0\"")) << files[i].text;
        EXPECT_TRUE(Has(files[i], "PackageIdentifier: \"Kelvo.Kelvo\"")) << files[i].text;
        // Quoted, so that 1.10 stays a text and never becomes the number 1.1.
        EXPECT_TRUE(Has(files[i], "PackageVersion: \"1.2.3\"")) << files[i].text;
    }
    EXPECT_TRUE(Has(files[0], "DefaultLocale: \"zh-CN\""));
}

TEST(WingetManifest, InstallerFileSaysHowToRunTheSetup) {
    // Takes a copy. The vector is a temporary, so a reference to its element would dangle after
    // this statement.
    const ManifestFile installer = builder::WingetManifests(GoodRelease())[1];
    // An entry of several lines also fixes the order and nesting of its keys. The same key can
    // occur at two depths, as InstallerType does, and the indentation tells them apart.
    const std::vector<std::string> lines = {
        "InstallerType: \"exe\"",
        "Scope: \"machine\"",
        "InstallModes:\n  - \"interactive\"\n  - \"silent\"\n  - \"silentWithProgress\"",
        "InstallerSwitches:\n  Silent: \"/S\"\n  SilentWithProgress: \"/S\"\n  Log: \"/LOG=\\\"<LOGPATH>\\\"\"\n"
        "  InstallLocation: \"/D=<INSTALLPATH>\"",
        "ElevationRequirement: \"elevationRequired\"",
        "UpgradeBehavior: \"install\"",
        "AppsAndFeaturesEntries:\n  - DisplayName: \"Kelvo\"\n    Publisher: \"Kelvo\"\n"
        "    DisplayVersion: \"1.2.3\"\n    ProductCode: \"Mertak2\"\n    InstallerType: \"exe\"",
        "Installers:\n  - Architecture: \"x64\"\n"
        "    InstallerUrl: \"https://download.kelvo.example/1.2.3/kelvo_setup.exe\"\n"
        // winget's own tools write the hash in capitals.
        "    InstallerSha256: \"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF\"",
    };
    for (const std::string& line : lines) EXPECT_TRUE(Has(installer, line)) << line << "\nin\n" << installer.text;
}

// The response winget shows for each of the installer's codes.
const std::map<int, std::string>& Responses() {
    // Built once and handed out by reference. The test below compares an iterator from one call
    // with end() from another, which is valid only because both calls return the same map.
    static const std::map<int, std::string> responses = {
        {app::kExitCancelled, "cancelledByUser"},      {app::kExitProductRunning, "packageInUse"},
        {app::kExitBadDirectory, "invalidParameter"},  {app::kExitDamaged, "contactSupport"},
        {app::kExitWriteFailed, "fileInUse"},          {app::kExitRegistryFailed, "contactSupport"},
        {app::kExitBadCommandLine, "invalidParameter"}, {app::kExitAnotherInstaller, "installInProgress"},
    };
    return responses;
}

// Every code the installer's header declares (read from its text by CMake),
// each with its response, in the order of the values; 0 is success and 740
// has no fitting response, so neither is listed.
TEST(WingetManifest, EveryExitCodeWithItsResponse) {
    struct Declared {
        const char* name;
        int value;
    };
    // The macro expands to name and value pairs. The names serve only the failure messages.
    std::vector<Declared> declared = {KELVO_HEADER_EXIT_CODES};
    // The header may declare its codes in any order, but the manifest is expected to list them by
    // value.
    std::sort(declared.begin(), declared.end(),
              [](const Declared& a, const Declared& b) { return a.value < b.value; });
    const ManifestFile installer = builder::WingetManifests(GoodRelease())[1];
    std::string list = "ExpectedReturnCodes:";
    for (const Declared& code : declared) {
        // The newline at the end keeps a short code from matching the start of a longer one, as 1
        // would match 10.
        const std::string listed = "InstallerReturnCode: " + std::to_string(code.value) + "\n";
        if (code.value == app::kExitInstalled || code.value == app::kExitElevationRequired) {
            EXPECT_EQ(installer.text.find(listed), std::string::npos) << code.name << " is listed\n" << installer.text;
            continue;
        }
        const auto response = Responses().find(code.value);
        if (response == Responses().end()) {
            // Records the failure and goes on, so one run names every code that lacks a response.
            ADD_FAILURE() << code.name << " = " << code.value
                          << " has no winget response: give it one in WingetManifest.cpp and here";
            continue;
        }
        // Builds the list as the file should have it: two lines for each code, the second indented
        // under the first.
        list += "\n  - " + listed + "    ReturnResponse: \"" + response->second + "\"";
    }
    // Including the key that follows the list proves that it ends there. A code in the manifest
    // that the header does not declare would come between the two and break the match.
    EXPECT_TRUE(Has(installer, list + "\nAppsAndFeaturesEntries:")) << "expected\n" << list << "\nin\n" << installer.text;
    // Searches the whole file, not just the list, so the sample URL, version and hash in
    // GoodRelease must not contain these three digits.
    EXPECT_EQ(installer.text.find("740"), std::string::npos);
}

TEST(WingetManifest, LocaleFileNamesThePackage) {
    // A copy that changes twice: first it gets a description, later it loses its publisher
    // address.
    WingetRelease release = GoodRelease();
    release.shortDescription = "桌面客户端";
    const ManifestFile locale = builder::WingetManifests(release)[2];
    for (const char* line : {
             "PackageLocale: \"zh-CN\"",
             "Publisher: \"Kelvo\"",
             "PublisherUrl: \"https://www.kelvo.example\"",
             "PackageName: \"Kelvo\"",
             "License: \"Proprietary\"",
             "ShortDescription: \"桌面客户端\"",
         })
        EXPECT_TRUE(Has(locale, line)) << line << "\nin\n" << locale.text;

    // An empty product address is left out rather than written empty,
    // which the schema would refuse.
    release.publisherUrl.clear();
    // Looks for the bare key, so a line with an empty value would fail as well.
    EXPECT_EQ(builder::WingetManifests(release)[2].text.find("PublisherUrl"), std::string::npos);
}

TEST(WingetManifest, TextsAreQuotedSoTheyReadBack) {
    const struct {
        const char* name;
        std::string text, quoted;
    } cases[] = {
        {"plain", "Kelvo", "\"Kelvo\""},
        {"empty", "", "\"\""},
        {"YAML's own marks", "a: b # c - [d] {e} &f *g !h |i >j 'k' %l @m `n", "\"a: b # c - [d] {e} &f *g !h |i >j 'k' %l @m `n\""},
        {"quote and backslash", "say \"hi\" C:\\Kelvo\\", "\"say \\\"hi\\\" C:\\\\Kelvo\\\\\""},
        {"Chinese as it is", "安装程序", "\"安装程序\""},
        {"outside the BMP", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"controls", std::string("a\tb\nc\rd\0e\x1F\x7F", 11), "\"a\\u0009b\\u000Ac\\u000Dd\\u0000e\\u001F\\u007F\""},
        {"C1 control and NEL", "\xC2\x80\xC2\x85", "\"\\u0080\\u0085\""},
        {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
        {"byte-order mark", "\xEF\xBB\xBFx", "\"\\uFEFFx\""},
        {"stray continuation byte", "a\x80z", "\"a\\uFFFDz\""},
        {"cut sequence at the end", "a\xE5\xAE", "\"a\\uFFFD\\uFFFD\""},
        {"overlong slash", "\xC0\xAF", "\"\\uFFFD\\uFFFD\""},
        {"surrogate", "\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\uFFFD\\uFFFD\\uFFFD\\uFFFD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(builder::YamlQuoted(c.text), c.quoted) << c.name;
}

TEST(WingetManifest, QuotingHoldsInEveryField) {
    WingetRelease release = GoodRelease();
    // Unquoted, the colon with a blank would start a mapping and the blank with # a comment. The
    // inner quotes must be escaped too.
    release.publisher = "Kelvo \"Labs\": #1";
    const std::vector<ManifestFile> files = builder::WingetManifests(release);
    // The publisher appears in two files. Here it is nested under the uninstall entry, so the four
    // blanks are part of the match; in the locale file it stands at the left margin.
    EXPECT_TRUE(Has(files[1], "    Publisher: \"Kelvo \\\"Labs\\\": #1\"")) << files[1].text;
    EXPECT_TRUE(Has(files[2], "Publisher: \"Kelvo \\\"Labs\\\": #1\"")) << files[2].text;
}

TEST(WingetManifest, CheckAcceptsAGoodRelease) {
    std::string error;
    EXPECT_TRUE(builder::CheckWingetRelease(GoodRelease(), error)) << error;
    // The less usual values that must still pass: no publisher address, a scheme in capitals, a
    // version with a hyphen and a plus sign, and another locale. They are set together, so if this
    // fails, the error text is what tells which field was refused.
    WingetRelease x86 = GoodRelease();
    x86.architecture = "x86";
    x86.publisherUrl.clear();
    x86.installerUrl = "HTTPS://example.com/s.exe";
    x86.packageVersion = "1.10.0-rc.1+build.7";
    x86.defaultLocale = "en-US";
    EXPECT_TRUE(builder::CheckWingetRelease(x86, error)) << error;
}

TEST(WingetManifest, CheckRefusesWhatWingetWouldNotTake) {
    using Change = void (*)(WingetRelease&);
    // Each case spoils a single field of a good release, so the refusal can only come from that
    // field. A lambda without captures converts to the plain function pointer, which keeps the
    // table simple. The length cases sit just over an edge: 129 characters of version, 33 in one
    // part of the identifier, 257 of description, and 63 or 65 digits of hash.
    const struct {
        const char* name;
        Change change;
        const char* field;
    } cases[] = {
        {"empty version", [](WingetRelease& r) { r.packageVersion = ""; }, "packageVersion"},
        {"version with a slash", [](WingetRelease& r) { r.packageVersion = "1.2/3"; }, "packageVersion"},
        {"version with a blank", [](WingetRelease& r) { r.packageVersion = "1.2 beta"; }, "packageVersion"},
        {"version too long", [](WingetRelease& r) { r.packageVersion = std::string(129, '1'); }, "packageVersion"},
        {"identifier of one part", [](WingetRelease& r) { r.packageIdentifier = "Kelvo"; }, "packageIdentifier"},
        {"identifier with an empty part", [](WingetRelease& r) { r.packageIdentifier = "Kelvo..Kelvo"; },
         "packageIdentifier"},
        {"identifier with a blank", [](WingetRelease& r) { r.packageIdentifier = "Kelvo.Kel vo"; },
         "packageIdentifier"},
        {"identifier part too long",
         [](WingetRelease& r) { r.packageIdentifier = "Kelvo." + std::string(33, 'k'); }, "packageIdentifier"},
        {"empty installer URL", [](WingetRelease& r) { r.installerUrl = ""; }, "installerUrl"},
        {"http installer URL", [](WingetRelease& r) { r.installerUrl = "http://kelvo.example/s.exe"; },
         "installerUrl"},
        {"installer path, no URL", [](WingetRelease& r) { r.installerUrl = "C:\\out\\kelvo_setup.exe"; },
         "installerUrl"},
        {"installer URL without host", [](WingetRelease& r) { r.installerUrl = "https:///s.exe"; }, "installerUrl"},
        {"installer URL with a blank", [](WingetRelease& r) { r.installerUrl = "https://kelvo.example/a b.exe"; },
         "installerUrl"},
        {"publisher URL of another scheme", [](WingetRelease& r) { r.publisherUrl = "ftp://kelvo.example"; },
         "publisherUrl"},
        {"hash too short", [](WingetRelease& r) { r.installerSha256.pop_back(); }, "installerSha256"},
        {"hash too long", [](WingetRelease& r) { r.installerSha256 += "0"; }, "installerSha256"},
        {"hash not hex", [](WingetRelease& r) { r.installerSha256[10] = 'g'; }, "installerSha256"},
        {"empty hash", [](WingetRelease& r) { r.installerSha256 = ""; }, "installerSha256"},
        {"no architecture", [](WingetRelease& r) { r.architecture = ""; }, "architecture"},
        {"arm64", [](WingetRelease& r) { r.architecture = "arm64"; }, "architecture"},
        {"X64 in capitals", [](WingetRelease& r) { r.architecture = "X64"; }, "architecture"},
        {"publisher of one character", [](WingetRelease& r) { r.publisher = "K"; }, "publisher"},
        {"package name with a newline", [](WingetRelease& r) { r.packageName = "Kel\nvo"; }, "packageName"},
        {"licence too short", [](WingetRelease& r) { r.license = "MI"; }, "license"},
        {"description not UTF-8", [](WingetRelease& r) { r.shortDescription = "Kelvo \xB0\xB2\xD7\xB0"; },
         "shortDescription"},
        {"description too long", [](WingetRelease& r) { r.shortDescription = std::string(257, 'k'); },
         "shortDescription"},
        {"description with a trailing space", [](WingetRelease& r) { r.shortDescription = "Kelvo "; },
         "shortDescription"},
        {"empty display name", [](WingetRelease& r) { r.displayName = ""; }, "displayName"},
        {"key name with a backslash", [](WingetRelease& r) { r.uninstallKeyName = "Kelvo\\Mertak2"; },
         "uninstallKeyName"},
        {"empty key name", [](WingetRelease& r) { r.uninstallKeyName = ""; }, "uninstallKeyName"},
        {"locale with an underscore", [](WingetRelease& r) { r.defaultLocale = "zh_CN"; }, "defaultLocale"},
        {"empty locale", [](WingetRelease& r) { r.defaultLocale = ""; }, "defaultLocale"},
    };
    for (const auto& c : cases) {
        // A fresh release for each case, or the first fault would stay and explain every later
        // refusal.
        WingetRelease release = GoodRelease();
        c.change(release);
        // Declared inside the loop, so a message left from an earlier case cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(builder::CheckWingetRelease(release, error)) << c.name;
        // The message must begin with the field's name and a colon. The colon matters: without it,
        // an error about publisherUrl would also pass for publisher.
        EXPECT_EQ(error.rfind(std::string(c.field) + ": ", 0), 0u) << c.name << ": " << error;
    }
}

// 256 characters are allowed however many bytes they take.
TEST(WingetManifest, CheckCountsCharactersNotBytes) {
    WingetRelease release = GoodRelease();
    // Drops the default description first, so that the count starts at zero.
    release.shortDescription.clear();
    // This character takes three bytes in UTF-8, so the text is 768 bytes long at the limit. A
    // check that counted bytes would already refuse it.
    for (int i = 0; i < 256; ++i) release.shortDescription += "客";
    std::string error;
    EXPECT_TRUE(builder::CheckWingetRelease(release, error)) << error;
    // The 257th character goes over the limit, which shows that multi-byte text is still limited.
    release.shortDescription += "客";
    EXPECT_FALSE(builder::CheckWingetRelease(release, error));
}

}  // namespace
