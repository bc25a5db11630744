// The release settings a setup carries: what the tool writes reads back,
// and every text the installer must refuse is refused with its reason.
#include <gtest/gtest.h>

#include <string>

#include "settings/ReleaseSettings.h"

namespace {

using install::ReleaseSettings;

// The version stays as the text that was given, while major and minor come from its first two
// numbers. 65535.0.65535.0 gives 65535 and 0, and its last two numbers remain only in the text. A
// single 7 gives minor 0, yet the text stays "7" and does not become "7.0". The url keeps its
// letter case.
TEST(ReleaseSettings, ReadsVersionNumbersAndAddress) {
    const struct {
        const char* name;
        std::string text;
        std::string version;
        uint16_t major, minor;
        std::string url;
    } cases[] = {
        {.name = "three numbers", .text = "version=1.2.3\nurl=https://www.kelvo.example\n",
         .version = "1.2.3", .major = 1, .minor = 2, .url = "https://www.kelvo.example"},
        {.name = "one number: minor 0", .text = "version=7\nurl=https://kelvo.example\n",
         .version = "7", .major = 7, .minor = 0, .url = "https://kelvo.example"},
        {.name = "four numbers at their ends", .text = "version=65535.0.65535.0\nurl=https://a.b\n",
         .version = "65535.0.65535.0", .major = 65535, .minor = 0, .url = "https://a.b"},
        {.name = "url first, CRLF, blank lines, no last newline",
         .text = "\r\nurl=https://x-1.example.COM\r\n\r\nversion=10.20\r\n", .version = "10.20",
         .major = 10, .minor = 20, .url = "https://x-1.example.COM"},
        {.name = "unknown keys are a later setup's", .text = "channel=beta\nversion=2.0\nurl=https://k.example\nx=",
         .version = "2.0", .major = 2, .minor = 0, .url = "https://k.example"},
        {.name = "an editor's byte order mark", .text = "\xEF\xBB\xBFversion=3.1\nurl=https://k.example",
         .version = "3.1", .major = 3, .minor = 1, .url = "https://k.example"},
        {.name = "an internationalised host in its ASCII form", .text = "version=1\nurl=https://xn--fiqs8s.example\n",
         .version = "1", .major = 1, .minor = 0, .url = "https://xn--fiqs8s.example"},
    };
    for (const auto& c : cases) {
        ReleaseSettings read;
        std::string error;
        // On failure the parser's own error is printed and the test ends, since the fields
        // compared below would mean nothing.
        ASSERT_TRUE(install::ParseReleaseSettings(c.text, read, error)) << c.name << ": " << error;
        EXPECT_EQ(read.version, c.version) << c.name;
        EXPECT_EQ(read.major, c.major) << c.name;
        EXPECT_EQ(read.minor, c.minor) << c.name;
        EXPECT_EQ(read.url, c.url) << c.name;

        // What the tool writes from them reads back the same.
        ReleaseSettings again;
        // The second parse reads the formatter's output, not the original text, so the byte order
        // mark, CRLF or key order of the input plays no part in it.
        ASSERT_TRUE(install::ParseReleaseSettings(install::FormatReleaseSettings(read), again, error)) << c.name;
        EXPECT_EQ(again.version, read.version);
        EXPECT_EQ(again.url, read.url);
        // Formatting is stable: writing the settings that were read back gives the same bytes as
        // the first writing.
        EXPECT_EQ(install::FormatReleaseSettings(again), install::FormatReleaseSettings(read));
    }
}

// Failure has three parts here: the parser returns false, names the reason, and leaves the
// caller's settings as they were.
TEST(ReleaseSettings, RefusesWhatIsMissingOrMalformedAndKeepsTheSettings) {
    // This and the version line below are valid halves. A row joins one of them to a bad or
    // missing other half, so that the refusal comes from the part under test.
    const std::string url = "url=https://www.kelvo.example\n";
    const std::string version = "version=1.0\n";
    // Some rows sit just past a limit. 65536 is one above the largest number, and the twenty nines
    // exceed even 64 bits, so they must be refused and not wrap into range. With \r\r\n one \r
    // belongs to the line end and the other stays in the value. A label of 64 letters is one too
    // long. The row with a zero byte passes its length of 3, because the string would otherwise
    // end at that byte.
    const struct {
        std::string text;
        const char* reason;  // what the error must say
    } cases[] = {
        {.text = "", .reason = "no version"},
        {.text = url, .reason = "no version"},
        {.text = version, .reason = "no url"},
        {.text = "Version=1.0\n" + url, .reason = "no version"},  // keys are exact
        {.text = version + url + "version=2.0\n", .reason = "line 3: version given twice"},
        {.text = version + "just words\n" + url, .reason = "line 2: not key=value"},
        {.text = "=1.0\n" + version + url, .reason = "line 1: not key=value"},
        // Versions: 1 to 4 numbers 0..65535, digits only, no leading zero.
        {.text = "version=\n" + url, .reason = "version '' is not"},
        {.text = "version=1.2.3.4.5\n" + url, .reason = "version '1.2.3.4.5'"},
        {.text = "version=65536\n" + url, .reason = "version '65536'"},
        {.text = "version=99999999999999999999\n" + url, .reason = "version '99999999999999999999'"},
        {.text = "version=1..2\n" + url, .reason = "version '1..2'"},
        {.text = "version=.1\n" + url, .reason = "version '.1'"},
        {.text = "version=1.\n" + url, .reason = "version '1.'"},
        {.text = "version=1.02\n" + url, .reason = "version '1.02'"},
        {.text = "version=-1\n" + url, .reason = "version '-1'"},
        {.text = "version=+1\n" + url, .reason = "version '+1'"},
        {.text = "version= 1.0\n" + url, .reason = "version ' 1.0'"},
        {.text = "version=1.0 \n" + url, .reason = "version '1.0 '"},
        {.text = "version=1.0b\n" + url, .reason = "version '1.0b'"},
        {.text = "version=1.0\r\r\n" + url, .reason = "version '1.0\r'"},
        // Addresses: https://host and nothing else.
        {.text = version + "url=\n", .reason = "url '' is not"},
        {.text = version + "url=http://www.kelvo.example\n", .reason = "url 'http://"},
        {.text = version + "url=HTTPS://www.kelvo.example\n", .reason = "url 'HTTPS://"},
        {.text = version + "url=https://\n", .reason = "url 'https://'"},
        {.text = version + "url=https://www.kelvo.example/\n", .reason = "trailing slash"},
        {.text = version + "url=https://www.kelvo.example/help\n", .reason = "url 'https://www.kelvo.example/help'"},
        {.text = version + "url=https://www.kelvo.example:8443\n", .reason = "url 'https://www.kelvo.example:8443'"},
        {.text = version + "url=https://user@www.kelvo.example\n", .reason = "url 'https://user@"},
        {.text = version + "url=https://www.kelvo.example?x=1\n", .reason = "url 'https://www.kelvo.example?x=1'"},
        {.text = version + "url=https://www..example\n", .reason = "url 'https://www..example'"},
        {.text = version + "url=https://www.kelvo.example.\n", .reason = "url 'https://www.kelvo.example.'"},
        {.text = version + "url=https://-kelvo.example\n", .reason = "url 'https://-kelvo.example'"},
        {.text = version + "url=https://kelvo-.example\n", .reason = "url 'https://kelvo-.example'"},
        {.text = version + "url=https://www.kelvo.example x\n", .reason = "url 'https://www.kelvo.example x'"},
        {.text = version + "url=https://凯沃.example\n", .reason = "url 'https://凯沃.example'"},
        {.text = version + "url=https://" + std::string(64, 'a') + ".example\n", .reason = "url 'https://aaaa"},
        {.text = version + "url=https://" + std::string("a\0b", 3) + ".example\n", .reason = "url 'https://a"},
    };
    for (const auto& c : cases) {
        // Starts from values that no row contains, so anything the parser stored before failing
        // would show.
        ReleaseSettings kept{"9.9", 9, 9, "https://kept.example"};
        std::string error;
        EXPECT_FALSE(install::ParseReleaseSettings(c.text, kept, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "for " << c.text << " the error reads: " << error;
        // Many rows have a good version and a bad url. With version=1.0 and an http address, a
        // parser that stored each value as it read it would leave 1.0 here instead of 9.9.
        EXPECT_EQ(kept.version, "9.9") << c.text;
        EXPECT_EQ(kept.url, "https://kept.example") << c.text;
    }
}

TEST(ReleaseSettings, HostLengthsAtTheirLimits) {
    // A label of 63 characters and a host of 253 are the most DNS allows.
    const std::string label63(63, 'k');
    // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253.
    std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'k');
    ASSERT_EQ(host253.size(), 253u);
    // Adding one more k to the 253 characters makes the last label 62, still within the label
    // limit, so only the total length can refuse that host. The localhost row shows that a host
    // needs no dot.
    const struct {
        std::string host;
        bool good;
    } cases[] = {
        {.host = label63 + ".example", .good = true},
        {.host = host253, .good = true},
        {.host = host253 + "k", .good = false},
        {.host = "localhost", .good = true},
    };
    for (const auto& c : cases) {
        ReleaseSettings read;
        std::string error;
        EXPECT_EQ(install::ParseReleaseSettings("version=1\nurl=https://" + c.host + "\n", read, error), c.good)
            << c.host.size() << " characters: " << error;
    }
}

// The error quotes the refused value, so without a cut its length would grow with the input.
TEST(ReleaseSettings, AnOverlongValueIsCutInTheError) {
    ReleaseSettings read;
    std::string error;
    // The url is valid and has no newline after it, which the parser accepts, so the refusal comes
    // from the version: 100000 digits are far above 65535.
    ASSERT_FALSE(install::ParseReleaseSettings("version=" + std::string(100000, '1') + "\nurl=https://k.example",
                                               read, error));
    EXPECT_LT(error.size(), 200u) << error;
    // The dots tell the reader that the quoted value was shortened and is not the whole of it.
    EXPECT_NE(error.find("..."), std::string::npos) << error;
}

}  // namespace
