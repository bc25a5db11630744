#include "WingetManifest.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "app/ExitCodeValues.h"

namespace builder {
namespace {

constexpr const char* kManifestVersion = "1.10.0";

// Our exit codes (the installer's own, ExitCodeValues.h) and the response
// winget gives a person for each. 740 (started without administrator's
// rights) is not listed: no response means "run as administrator"
// (blockedByPolicy or systemNotSupported would send people after a policy
// or another Windows), and with elevationRequired winget starts us elevated
// anyway; unlisted, winget shows the bare code, which Windows names
// ERROR_ELEVATION_REQUIRED.
struct ReturnCode {
    app::ExitCode code;
    const char* response;
};
constexpr ReturnCode kReturnCodes[] = {
    {app::kExitCancelled, "cancelledByUser"},  // the wizard closed, No to replacing, Yes to cancelling
    {app::kExitProductRunning, "packageInUse"},  // Tarnix.exe is Kelvo itself: close it and try again
    // Mostly the folder given with --location (our /D=); the log names the
    // folder and why it was refused.
    {app::kExitBadDirectory, "invalidParameter"},
    // winget checks InstallerSha256 before it runs us, so a resource that
    // fails its checksum means the published file itself is broken.
    {app::kExitDamaged, "contactSupport"},
    // Elevated, a write fails mostly on a file another program holds open
    // (the case docs/installer.md names), and the next start retries: "close the
    // applications and try again" is the advice that helps.
    {app::kExitWriteFailed, "fileInUse"},
    // HKLM refused to an administrator: nothing the person can retry.
    {app::kExitRegistryFailed, "contactSupport"},
    {app::kExitBadCommandLine, "invalidParameter"},
    {app::kExitAnotherInstaller, "installInProgress"},  // another installer or our uninstaller holds the lock
};

struct CodePoint {
    uint32_t value;
    bool valid;  // false: a byte that starts no well-formed UTF-8 sequence
    size_t length;
};

// One code point at text[at]; overlong forms, surrogates and values past
// U+10FFFF are not UTF-8.
CodePoint DecodeAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, true, 1};
    // The lead byte's high bits give the length, its low bits the value's top.
    static const struct {
        uint8_t mask, pattern;
        size_t length;
        uint32_t smallest;
    } kLeads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    size_t length = 0;
    uint32_t value = 0, min = 0;
    for (const auto& form : kLeads) {
        if ((lead & form.mask) != form.pattern) continue;
        length = form.length;
        value = static_cast<uint32_t>(lead & ~form.mask);
        min = form.smallest;
    }
    if (length == 0) return {0, false, 1};
    if (at + length > text.size()) return {0, false, 1};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, false, 1};
        value = value << 6 | (byte(at + i) & 0x3Fu);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, false, 1};
    return {value, true, length};
}

// Characters YAML will not take raw in a quoted scalar, or would fold as a
// line break: C0 and C1 controls, DEL, U+2028/2029, the byte-order mark and
// the two non-characters U+FFFE/FFFF.
bool NeedsEscape(uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE ||
           c == 0xFFFF;
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters, as the schema's lengths count them; -1 for text that is not
// UTF-8 or holds a control character.
long CountCharacters(std::string_view text) {
    long count = 0;
    for (size_t at = 0; at < text.size();) {
        const CodePoint c = DecodeAt(text, at);
        if (!c.valid || IsControl(c.value)) return -1;
        at += c.length;
        ++count;
    }
    return count;
}

bool Fail(std::string& error, const char* field, const std::string& why) {
    error = std::string(field) + ": " + why;
    return false;
}

bool CheckText(std::string& error, const char* field, const std::string& text, long minChars, long maxChars) {
    const long count = CountCharacters(text);
    if (count < 0) return Fail(error, field, "not UTF-8 or holds a control character");
    if (count < minChars)
        return Fail(error, field, text.empty() ? "empty" : "shorter than " + std::to_string(minChars) + " characters");
    if (count > maxChars) return Fail(error, field, "longer than " + std::to_string(maxChars) + " characters");
    if (text.front() == ' ' || text.back() == ' ') return Fail(error, field, "begins or ends with a space");
    return true;
}

bool HasAnyOf(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "Publisher.Package": 2 to 8 parts of 1 to 32 characters, none of them a
// dot, a space or a character Windows refuses in a file name (the schema's
// pattern; winget names the manifest folders after it).
bool IsPackageIdentifier(std::string_view id) {
    if (id.size() > 128) return false;
    size_t parts = 0;
    for (size_t begin = 0;;) {
        const size_t dot = id.find('.', begin);
        const std::string_view part = id.substr(begin, dot == std::string_view::npos ? dot : dot - begin);
        const long chars = CountCharacters(part);
        if (chars < 1 || chars > 32 || HasAnyOf(part, " \t\\/:*?\"<>|")) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        begin = dot + 1;
    }
    return parts >= 2 && parts <= 8;
}

// "zh-CN": a BCP 47 tag as the schema's pattern allows it.
bool IsLocale(std::string_view tag) {
    if (tag.empty() || tag.size() > 20) return false;
    size_t at = 0;
    for (bool first = true; at <= tag.size(); first = false) {
        const size_t dash = std::min(tag.find('-', at), tag.size());
        const std::string_view part = tag.substr(at, dash - at);
        const size_t longest = first ? 3 : 8;
        if (part.size() < (first ? 2u : 1u) || part.size() > longest) return false;
        for (char c : part)
            if (!IsAsciiLetter(c)) return false;
        at = dash + 1;
    }
    return true;
}

// scheme://host..., no blank or control anywhere: winget downloads it as
// written, and a space would have to be escaped by whoever publishes it.
bool IsUrl(std::string_view url, std::string_view scheme) {
    if (url.size() > 2048 || url.size() <= scheme.size() + 3) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if ((url[i] | 0x20) != scheme[i]) return false;
    if (url.substr(scheme.size(), 3) != "://") return false;
    const char hostStart = url[scheme.size() + 3];
    if (hostStart == '/' || hostStart == '?' || hostStart == '#') return false;
    for (char c : url)
        if (static_cast<uint8_t>(c) <= 0x20 || c == 0x7F) return false;
    return CountCharacters(url) >= 0;
}

bool IsHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Header(const char* kind) {
    return std::string("# yaml-language-server: $schema=https://aka.ms/winget-manifest.") + kind + "." +
           kManifestVersion + ".schema.json\n\n";
}

std::string Field(const char* indent, const char* key, const std::string& value) {
    return std::string(indent) + key + ": " + YamlQuoted(value) + "\n";
}

std::string Footer(const char* type) {
    return Field("", "ManifestType", type) + Field("", "ManifestVersion", kManifestVersion);
}

std::string VersionFile(const WingetRelease& r) {
    return Header("version") + Field("", "PackageIdentifier", r.packageIdentifier) +
           Field("", "PackageVersion", r.packageVersion) + Field("", "DefaultLocale", r.defaultLocale) +
           Footer("version");
}

std::string InstallerFile(const WingetRelease& r) {
    std::string text = Header("installer") + Field("", "PackageIdentifier", r.packageIdentifier) +
                       Field("", "PackageVersion", r.packageVersion);
    text += Field("", "InstallerType", "exe");
    // HKLM, Program Files and every user's Start menu.
    text += Field("", "Scope", "machine");
    text += "InstallModes:\n  - \"interactive\"\n  - \"silent\"\n  - \"silentWithProgress\"\n";
    // The setup has no progress-only mode: /S is silent either way. winget
    // appends InstallLocation after every other switch, and our /D= has to
    // be last: it takes the rest of the line, spaces and all.
    text += "InstallerSwitches:\n";
    text += Field("  ", "Silent", "/S");
    text += Field("  ", "SilentWithProgress", "/S");
    text += Field("  ", "Log", "/LOG=\"<LOGPATH>\"");
    text += Field("  ", "InstallLocation", "/D=<INSTALLPATH>");
    // The setup's manifest asks for highestAvailable: an administrator gets
    // the UAC prompt, but a standard user runs it unelevated and it ends with
    // 740. elevationRequired makes winget start it with "runas" whenever
    // winget itself is not elevated; elevatesSelf would not, and
    // elevationProhibited would always fail.
    text += Field("", "ElevationRequirement", "elevationRequired");
    // A newer or older version is installed over the one there, in place.
    text += Field("", "UpgradeBehavior", "install");
    text += "ExpectedReturnCodes:\n";
    for (const ReturnCode& rc : kReturnCodes) {
        text += "  - InstallerReturnCode: " + std::to_string(static_cast<int>(rc.code)) + "\n";
        text += Field("    ", "ReturnResponse", rc.response);
    }
    // How winget finds the installed package: the uninstall entry's key name
    // and the values the setup writes there.
    text += "AppsAndFeaturesEntries:\n";
    text += Field("  - ", "DisplayName", r.displayName);
    text += Field("    ", "Publisher", r.publisher);
    text += Field("    ", "DisplayVersion", r.packageVersion);
    text += Field("    ", "ProductCode", r.uninstallKeyName);
    text += Field("    ", "InstallerType", "exe");
    text += "Installers:\n";
    text += Field("  - ", "Architecture", r.architecture);
    text += Field("    ", "InstallerUrl", r.installerUrl);
    text += Field("    ", "InstallerSha256", Upper(r.installerSha256));
    return text + Footer("installer");
}

std::string LocaleFile(const WingetRelease& r) {
    std::string text = Header("defaultLocale") + Field("", "PackageIdentifier", r.packageIdentifier) +
                       Field("", "PackageVersion", r.packageVersion) + Field("", "PackageLocale", r.defaultLocale) +
                       Field("", "Publisher", r.publisher);
    if (!r.publisherUrl.empty()) text += Field("", "PublisherUrl", r.publisherUrl);
    text += Field("", "PackageName", r.packageName) + Field("", "License", r.license) +
            Field("", "ShortDescription", r.shortDescription);
    return text + Footer("defaultLocale");
}

}  // namespace

std::string YamlQuoted(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const CodePoint c = DecodeAt(text, at);
        if (!c.valid) {
            out += "\\uFFFD";
        } else if (c.value == '"' || c.value == '\\') {
            out += '\\';
            out += static_cast<char>(c.value);
        } else if (NeedsEscape(c.value)) {
            // Every character escaped lies below U+10000: four digits.
            static const char kDigits[] = "0123456789ABCDEF";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c.value >> shift) & 0xF];
        } else {
            out.append(text, at, c.length);
        }
        at += c.length;
    }
    return out + "\"";
}

std::vector<ManifestFile> WingetManifests(const WingetRelease& release) {
    const std::string& id = release.packageIdentifier;
    return {
        {id + ".yaml", VersionFile(release)},
        {id + ".installer.yaml", InstallerFile(release)},
        {id + ".locale." + release.defaultLocale + ".yaml", LocaleFile(release)},
    };
}

bool CheckWingetRelease(const WingetRelease& r, std::string& error) {
    if (!IsPackageIdentifier(r.packageIdentifier))
        return Fail(error, "packageIdentifier", "not Publisher.Package (2 to 8 parts, no blank or \\/:*?\"<>|)");
    if (!CheckText(error, "packageVersion", r.packageVersion, 1, 128)) return false;
    // winget puts the version in folder and file names.
    if (HasAnyOf(r.packageVersion, " \\/:*?\"<>|"))
        return Fail(error, "packageVersion", "holds a blank or one of \\/:*?\"<>|");
    if (!CheckText(error, "publisher", r.publisher, 2, 256)) return false;
    if (!CheckText(error, "packageName", r.packageName, 2, 256)) return false;
    if (!r.publisherUrl.empty() && !IsUrl(r.publisherUrl, "https") && !IsUrl(r.publisherUrl, "http"))
        return Fail(error, "publisherUrl", "not an http or https address without blanks");
    if (r.installerUrl.empty()) return Fail(error, "installerUrl", "empty (winget needs where to download the setup)");
    if (!IsUrl(r.installerUrl, "https"))
        return Fail(error, "installerUrl", "not an https address without blanks: " + r.installerUrl);
    if (r.installerSha256.size() != 64 || !IsHex(r.installerSha256))
        return Fail(error, "installerSha256", "not 64 hex digits");
    if (r.architecture != "x86" && r.architecture != "x64")
        return Fail(error, "architecture", "\"" + r.architecture + "\" is neither x86 nor x64");
    if (!CheckText(error, "uninstallKeyName", r.uninstallKeyName, 1, 255)) return false;
    if (HasAnyOf(r.uninstallKeyName, "\\")) return Fail(error, "uninstallKeyName", "a key name holds no backslash");
    if (!CheckText(error, "displayName", r.displayName, 1, 256)) return false;
    if (!CheckText(error, "license", r.license, 3, 512)) return false;
    if (!CheckText(error, "shortDescription", r.shortDescription, 3, 256)) return false;
    if (!IsLocale(r.defaultLocale)) return Fail(error, "defaultLocale", "not a language tag such as zh-CN");
    return true;
}

}  // namespace builder
