// libFuzzer target for the release settings parser: any text is read
// without a crash, and settings it accepts, written back the way the tool
// writes them, read back the same.
//   run by hand: build/fuzz/tests/fuzz/release_settings_fuzz tests/fuzz/release-corpus -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/ReleaseSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    install::ReleaseSettings read;
    std::string error;
    if (!install::ParseReleaseSettings(text, read, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    install::ReleaseSettings again;
    if (!install::ParseReleaseSettings(install::FormatReleaseSettings(read), again, error) ||
        again.version != read.version || again.major != read.major || again.minor != read.minor ||
        again.url != read.url)
        std::abort();
    return 0;
}
