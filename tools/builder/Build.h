// kelvo-build's work: a setup stub, an uninstaller stub, a product folder
// with its manifest and the release settings become one installer.
#pragma once

#include <string>
#include <vector>

#include "Signing.h"

namespace builder {

struct BuildSettings {
    std::string setupStub, uninstallStub;
    std::string productDir, manifest;
    std::string version;  // "1.2.3": the uninstall entry's and the version resources'
    std::string url;      // the product web address
    SigningSettings signing;
    std::string out;
    // Optional: a winget manifest for the output, written into this folder.
    std::string wingetDir, installerUrl;
    // Optional: the pieces (payloads, list, checksum table, release
    // settings, the finished uninstaller and a resource script) also go here.
    std::string keepDir;
    unsigned threads = 0;  // encoder threads; 0: one a core
};

// False with a reason naming the file (and the manifest's line) at fault;
// nothing is left at out, and an earlier file there stays as it was.
bool BuildSetup(const BuildSettings& settings, std::string& error);

// What verify found: empty when the setup carries exactly the product.
struct Difference {
    std::string kind;  // "missing", "extra", "different", "wrong list", "damaged"
    std::string what;
};

// Decodes every payload of setup and compares it with the product folder and
// the list the manifest makes. False with a reason when the setup or the
// manifest cannot be read at all.
bool VerifySetup(const std::string& setup, const std::string& productDir, const std::string& manifest,
                 std::vector<Difference>& differences, std::string& error);

}  // namespace builder
