/*
 * Reads a release's key=value text into checked settings and writes such text back.
 * ParseReleaseSettings first collects the two values line by line and only then checks them, the
 * version by ParseVersion and the address by IsProductUrl. The results gather in a local copy that
 * reaches the caller's settings once both have passed. The first problem found ends the parse with
 * its reason.
 */
#include "settings/ReleaseSettings.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace install {
namespace {

constexpr const char* kVersionKey = "version";
constexpr const char* kUrlKey = "url";
constexpr const char* kScheme = "https://";
constexpr size_t kMaxVersionParts = 4;
// DNS: a name of at most 253 characters in labels of 1 to 63.
constexpr size_t kMaxHostChars = 253;
constexpr size_t kMaxLabelChars = 63;

// A value as an error shows it: a long one cut, so a message stays one line.
std::string Shown(const std::string& value) {
    constexpr size_t kShown = 60;
    return "'" + (value.size() > kShown ? value.substr(0, kShown) + "..." : value) + "'";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "0" or digits without a leading zero, at most 65535.
std::optional<uint16_t> VersionNumber(const std::string& text) {
    // Five digits at most keep the value at 99999 or below, so the sum cannot overflow before the
    // range check. "0" passes, "00" and "07" do not.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool ParseVersion(const std::string& text, ReleaseSettings& settings) {
    std::vector<uint16_t> numbers;
    size_t start = 0;
    // Each turn takes the text up to the next dot, and the last turn takes the rest. An empty
    // piece fails in VersionNumber, so "1..2", "1." and an empty text are refused.
    for (;;) {
        const size_t dot = text.find('.', start);
        const std::optional<uint16_t> number =
            VersionNumber(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        // The count is tested before the push, so four numbers pass and "1.2.3.4.5" fails at its
        // 5.
        if (!number || numbers.size() == kMaxVersionParts) return false;
        numbers.push_back(*number);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    settings.version = text;
    // The loop is left only after a push, so there is a first number here.
    settings.major = numbers[0];
    settings.minor = numbers.size() > 1 ? numbers[1] : 0;
    return true;
}

// Letters, digits and inner hyphens: what a host name may hold (an
// internationalised one in its xn-- form).
bool IsHostLabel(const std::string& label) {
    // The test for an empty label comes first, as front and back need a character.
    if (label.empty() || label.size() > kMaxLabelChars || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
        if (!IsLetter(c) && !IsDigit(c) && c != '-') return false;
    return true;
}

bool IsProductUrl(const std::string& text) {
    const std::string scheme = kScheme;
    if (text.compare(0, scheme.size(), scheme) != 0) return false;
    const std::string host = text.substr(scheme.size());
    if (host.empty() || host.size() > kMaxHostChars) return false;
    size_t start = 0;
    // A colon or a slash is no label character, so a port, a path or a trailing slash fails here
    // without a check of its own. A dot at the end leaves an empty last label, which fails too.
    for (;;) {
        const size_t dot = host.find('.', start);
        if (!IsHostLabel(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

bool ParseReleaseSettings(const std::string& text, ReleaseSettings& settings, std::string& error) {
    // An editor's byte order mark is no part of the first key.
    const std::string bom = "\xEF\xBB\xBF";
    size_t at = text.compare(0, bom.size(), bom) == 0 ? bom.size() : 0;
    std::optional<std::string> version, url;
    // Blank lines count as well, so the number in an error is the one an editor shows.
    for (int line = 1; at < text.size(); ++line) {
        const size_t end = text.find('\n', at);
        std::string content = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Moves on before any continue below; a skipped line would otherwise be read again
        // forever.
        at = end == std::string::npos ? text.size() : end + 1;
        if (!content.empty() && content.back() == '\r') content.pop_back();
        if (content.empty()) continue;
        // The first '=' splits the line, so a value may hold more of them.
        const size_t equals = content.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "line " + std::to_string(line) + ": not key=value";
            return false;
        }
        const std::string key = content.substr(0, equals);
        std::optional<std::string>* slot = key == kVersionKey ? &version : key == kUrlKey ? &url : nullptr;
        if (!slot) continue;  // a later setup's setting
        // An empty value fills its slot too: "url=" counts as given, and fails later as an address
        // rather than as a missing key.
        if (*slot) {
            error = "line " + std::to_string(line) + ": " + key + " given twice";
            return false;
        }
        *slot = content.substr(equals + 1);
    }
    ReleaseSettings read;
    if (!version || !url) {
        error = std::string("no ") + (version ? kUrlKey : kVersionKey);
        return false;
    }
    if (!ParseVersion(*version, read)) {
        error = "version " + Shown(*version) + " is not 1 to 4 numbers 0..65535 joined by dots";
        return false;
    }
    if (!IsProductUrl(*url)) {
        error = "url " + Shown(*url) + " is not https://host (no port, path or trailing slash)";
        return false;
    }
    read.url = *url;
    settings = read;
    return true;
}

std::string FormatReleaseSettings(const ReleaseSettings& settings) {
    return std::string(kVersionKey) + "=" + settings.version + "\n" + kUrlKey + "=" + settings.url + "\n";
}

}  // namespace install
