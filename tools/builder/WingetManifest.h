// The winget manifest of a built setup: the multi-file form, format 1.10.0,
// that deployment tools feed to the Windows Package Manager. Three YAML
// files: the version file, the installer file (how to run the setup and
// what its exit codes mean) and the default-locale file (names and texts).
#pragma once

#include <string>
#include <vector>

namespace builder {

struct WingetRelease {
    std::string packageIdentifier = "Kelvo.Kelvo";
    std::string packageVersion;      // "1.2.3"
    std::string publisher = "Kelvo";
    std::string packageName = "Kelvo";
    std::string publisherUrl;        // the product web address; may stay empty
    std::string installerUrl;        // where the setup is published (required by winget)
    std::string installerSha256;     // upper-case hex of the setup file
    std::string architecture;        // "x86" or "x64"
    std::string uninstallKeyName = "Mertak2";
    std::string displayName = "Kelvo";
    std::string license = "Proprietary";
    std::string shortDescription = "Kelvo 软件";
    std::string defaultLocale = "zh-CN";
};

struct ManifestFile {
    std::string name;  // "Kelvo.Kelvo.installer.yaml"
    std::string text;  // UTF-8
};

// The version, installer and default-locale files, in that order. Every
// text is written as a YAML double-quoted string, so whatever a field holds
// the files still parse; CheckWingetRelease says whether winget will take it.
std::vector<ManifestFile> WingetManifests(const WingetRelease& release);

// False with "field: reason" in error for the first field winget would
// refuse or that would make a wrong manifest: an empty or malformed version,
// an installer URL that is not https, a hash that is not 64 hex digits, an
// architecture other than x86 or x64, a text too short or too long for the
// schema, a control character or bytes that are not UTF-8.
bool CheckWingetRelease(const WingetRelease& release, std::string& error);

// A YAML double-quoted scalar that reads back as text: quotes, backslashes
// and characters YAML does not allow raw (controls, line separators) are
// escaped; bytes that are not UTF-8 become U+FFFD.
std::string YamlQuoted(const std::string& text);

}  // namespace builder
