#include <gtest/gtest.h>

#include <string>

#include "InstallPath.h"
#include "ProductNames.h"

namespace {

using namespace install;

TEST(InstallPath, CutTrailingBackslashCutsOneOnly) {
    struct Case {
        std::string dir, expected;
    } const cases[] = {
        {.dir = "D:\\", .expected = "D:"},
        {.dir = "C:\\Program Files\\", .expected = "C:\\Program Files"},
        {.dir = "C:\\Program Files", .expected = "C:\\Program Files"},
        {.dir = "C:\\a\\\\", .expected = "C:\\a\\"},
        {.dir = "", .expected = ""},
        // Names outside ASCII: UTF-8 bytes are all 0x80 or above.
        {.dir = "C:\\한국어", .expected = "C:\\한국어"},
        {.dir = "C:\\한국어\\", .expected = "C:\\한국어"},
    };
    for (const Case& c : cases) {
        std::string s = c.dir;
        CutTrailingBackslash(s);
        EXPECT_EQ(s, c.expected) << "string form of " << c.dir;
        char buffer[kMaxPathChars + 1];
        s = c.dir;
        s.copy(buffer, s.size());
        buffer[s.size()] = '\0';
        CutTrailingBackslash(buffer);
        EXPECT_EQ(std::string(buffer), c.expected) << "buffer form of " << c.dir;
    }
}

TEST(InstallPath, JoinPathRefusesWhatWouldNotFit) {
    const std::string dir(250, 'a');
    struct Case {
        std::string tail;
        size_t max;
        bool fits;
    } const cases[] = {
        {.tail = "\\Obelin", .max = kMaxPathChars, .fits = true},     // 257
        {.tail = "\\Obelin\\a", .max = kMaxPathChars, .fits = true},  // 259
        {.tail = "\\Obelin\\ab", .max = kMaxPathChars, .fits = false},  // 260
        {.tail = "", .max = kMaxWalkChars, .fits = false},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(JoinPath(out, dir, c.tail, c.max), c.fits) << c.tail;
        EXPECT_EQ(out, c.fits ? dir + c.tail : "untouched") << c.tail;
    }
}

TEST(InstallPath, ListPathsMustStayBelowTheInstallDirectory) {
    struct Case {
        const char* src;
        bool safe;
    } const cases[] = {
        {"\\Obelin", true},
        {"\\Obelin\\Bin\\x.dll", true},
        {"\\Obelin\\.config", true},
        {"\\Obelin\\a..b", true},
        {"Obelin", false},             // no leading backslash
        {"\\", false},
        {"\\..", false},
        {"\\Obelin\\..\\..\\Windows", false},
        {"\\Obelin\\...", false},      // Windows drops the dots
        {"\\Obelin\\. ", false},
        {"\\Obelin\\.\\x", false},
        {"\\Obelin\\\\x", false},      // "\\x" would be a UNC or root path
        {"\\C:\\Windows", false},
        {"\\Obelin\\x.dll:stream", false},
        {"\\Obelin/../x", false},
        {"\\Obelin\\", false},
        {"", false},
        {"\\Obelin\\数据", true},
        {"\\Obelin\\数据\\..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeListPath(c.src), c.safe) << c.src;
}

TEST(InstallPath, FolderOfIsEverythingBeforeTheLastBackslash) {
    EXPECT_EQ(FolderOf("D:\\Obelin\\Tarnix.exe"), "D:\\Obelin");
    EXPECT_EQ(FolderOf("D:\\Tarnix.exe"), "D:");
    EXPECT_EQ(FolderOf("Tarnix.exe"), "");
    EXPECT_EQ(FolderOf("D:\\数据.exe"), "D:");
}

TEST(ProductNames, ShortcutDirectoryLosesOneTrailingBackslash) {
    EXPECT_EQ(ShortcutInstallDir("D:\\"), "D:");
    EXPECT_EQ(ShortcutInstallDir("C:\\Program Files\\"), "C:\\Program Files");
    EXPECT_EQ(ShortcutInstallDir("C:\\Program Files"), "C:\\Program Files");
}

TEST(ProductNames, WebLinksLieOnTheProductSite) {
    const auto links = ProductWebLinks("https://site.example");
    const char* const expected[][2] = {
        {"\\访问Kelvo官网.url", "https://site.example"},
        {"\\帮助中心.url", "https://site.example/helpCenter/com_introduce.html"},
        {"\\意见反馈.url", "https://site.example/obj/leaveMsg_list.asp"},
        {"\\Norvane开放平台.url", "https://site.example/obj/flatform_login.asp"},
    };
    ASSERT_EQ(links.size(), std::size(expected));
    for (size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].fileName, expected[i][0]);
        EXPECT_EQ(links[i].address, expected[i][1]);
    }
}

}  // namespace
