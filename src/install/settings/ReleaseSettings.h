// The settings of one release that the setup carries as a resource of its
// own (RELEASE 160), so that one prebuilt setup serves every release: the
// tool that makes the setup writes them, and checks them with this same
// parser first. No Windows here.
//
// UTF-8 text, one key=value a line ("\n" or "\r\n"), blank lines allowed:
//
//   version=1.2.3
//   url=https://www.kelvo.example
//
// version: 1 to 4 numbers 0..65535 joined by dots, no sign, no leading
// zero (the same text must give the same numbers everywhere it is read).
// url: the product web address, https://host: no port, no path, no
// trailing slash, since the web links append their paths to it.
// Unknown keys are ignored, so a later setup can add some; a key given
// twice, a line without '=', or a missing or malformed version or url make
// the text bad.
#pragma once

#include <cstdint>
#include <string>

namespace install {

struct ReleaseSettings {
    std::string version;  // as written: the uninstall entry's DisplayVersion
    uint16_t major = 0;
    uint16_t minor = 0;   // 0 when the version has one number
    std::string url;
};

// False with a one-line reason in error (settings then untouched).
bool ParseReleaseSettings(const std::string& text, ReleaseSettings& settings, std::string& error);

// The text ParseReleaseSettings reads back into the same settings.
std::string FormatReleaseSettings(const ReleaseSettings& settings);

}  // namespace install
