// libFuzzer target for the builder's PE side. Any bytes are read as a PE
// image: Parse either refuses them with a reason or gives resources that
// Write puts into an image Parse reads back the same, and a second Write of
// that gives the same bytes. The bytes are read as a version resource too.
//   run by hand: build/fuzz/tests/fuzz/pe_image_fuzz tests/fuzz/pe-corpus -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PeImage.h"
#include "VersionInfo.h"

namespace {

bool SameResources(const std::vector<builder::Resource>& a, const std::vector<builder::Resource>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].type == b[i].type) || !(a[i].name == b[i].name) || a[i].language != b[i].language ||
            a[i].codePage != b[i].codePage || a[i].data != b[i].data)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<std::pair<std::string, std::string>> strings;
    builder::ReadVersionStrings(bytes, strings);

    builder::PeImage pe;
    std::string error;
    if (!builder::PeImage::Parse(bytes, pe, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const builder::Resource& r : pe.Resources()) {
        if (r.type == builder::ResourceKey::Id(16)) builder::ReadVersionStrings(r.data, strings);
    }
    std::vector<uint8_t> written;
    if (!pe.Write(written, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    builder::PeImage again;
    if (!builder::PeImage::Parse(written, again, error) || !SameResources(again.Resources(), pe.Resources()))
        std::abort();
    std::vector<uint8_t> rewritten;
    if (!again.Write(rewritten, error) || rewritten != written) std::abort();
    return 0;
}
