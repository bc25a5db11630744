// The release settings as the setup carries them (resource RELEASE 160):
// "version=1.2.3\nurl=https://host\n".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

struct ReleaseSettingsText {
    std::string text;
    std::vector<uint16_t> numbers;  // the version's parts, for the version resources
};

// False with a reason when the version is not 1 to 4 numbers up to 65535 or
// the address is not the installer's kind of product web address.
bool MakeReleaseText(const std::string& version, const std::string& url, ReleaseSettingsText& out,
                     std::string& error);

}  // namespace builder
