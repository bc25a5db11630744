#include "ReleaseText.h"

#include "settings/ReleaseSettings.h"

namespace builder {

bool MakeReleaseText(const std::string& version, const std::string& url, ReleaseSettingsText& out,
                     std::string& error) {
    // One line a setting: a line break in a value would make a setting of its own.
    for (const std::string* value : {&version, &url})
        if (value->find_first_of("\r\n") != std::string::npos) {
            error = "release settings: a line break in '" + *value + "'";
            return false;
        }
    out.text = "version=" + version + "\nurl=" + url + "\n";
    // The installer's own reader judges it: what it would refuse is never built.
    install::ReleaseSettings parsed;
    if (!install::ParseReleaseSettings(out.text, parsed, error)) {
        error = "release settings: " + error;
        return false;
    }
    out.numbers.clear();
    size_t start = 0;
    while (start <= version.size()) {
        const size_t dot = version.find('.', start);
        out.numbers.push_back(static_cast<uint16_t>(std::stoul(version.substr(start, dot - start))));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return true;
}

}  // namespace builder
