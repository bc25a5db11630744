// Writes the winget manifests for a file, as the builder will for the setup
// it made: for the checker's tests.
//
//   write_winget_manifests OUT_DIR SETUP_FILE VERSION ARCH INSTALLER_URL [TEXTS]
//
// TEXTS has lines "field hex": a text field (publisher, packageName,
// license, shortDescription, displayName, publisherUrl) and its UTF-8 bytes
// in hex, so that any text gets here unchanged by a shell or CMake.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Sha256.h"
#include "WingetManifest.h"

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "write_winget_manifests: %s\n", why.c_str());
    return 1;
}

bool FromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

bool ReadTexts(const std::string& path, builder::WingetRelease& release, std::string& error) {
    const std::map<std::string, std::string*> fields = {
        {"publisher", &release.publisher},       {"packageName", &release.packageName},
        {"license", &release.license},           {"shortDescription", &release.shortDescription},
        {"displayName", &release.displayName},   {"publisherUrl", &release.publisherUrl},
    };
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string field, hex;
        words >> field >> hex;
        if (field.empty()) continue;
        const auto it = fields.find(field);
        if (it == fields.end() || !FromHex(hex, *it->second)) {
            error = path + ": bad line: " + line;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7)
        return Fail("usage: write_winget_manifests OUT_DIR SETUP_FILE VERSION ARCH INSTALLER_URL [TEXTS]");
    const std::string outDir = argv[1];
    builder::WingetRelease release;
    release.packageVersion = argv[3];
    release.architecture = argv[4];
    release.installerUrl = argv[5];
    release.publisherUrl = "https://www.kelvo.example";
    std::string error;
    if (argc == 7 && !ReadTexts(argv[6], release, error)) return Fail(error);

    builder::Sha256Digest digest;
    if (!builder::Sha256File(argv[2], digest, error)) return Fail(error);
    release.installerSha256 = builder::HexUpper(digest);
    if (!builder::CheckWingetRelease(release, error)) return Fail(error);

    for (const builder::ManifestFile& file : builder::WingetManifests(release)) {
        const std::string path = outDir + "/" + file.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file.text;
        out.close();
        if (!out) return Fail("cannot write " + path);
    }
    return 0;
}
