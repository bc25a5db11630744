// kelvo-build's work: a setup stub, an uninstaller stub, a product folder
// with its manifest and the release settings become one installer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Signing.h"
#include "payload/PayloadChecksums.h"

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
    install::Codec codec = install::Codec::Huffman;  // of every payload
};

// False with a reason naming the file (and the manifest's line) at fault;
// nothing is left at out, and an earlier file there stays as it was.
bool BuildSetup(const BuildSettings& settings, std::string& error);

// What verify found: empty when the setup carries exactly the product.
struct Difference {
    std::string kind;  // "missing", "extra", "different", "wrong list", "damaged", "uninstaller",
                       // "release", "version", "unsigned"
    std::string what;
};

// What verify checks besides the product; empty: not checked.
struct VerifyOptions {
    std::string version, url;  // the release settings and version resources
    bool requireSigned = false;  // setup and packed uninstaller carry a valid signature
    std::string osslsigncode = "osslsigncode";  // checks the signatures' digests where found
};

// Decodes every payload of setup and compares it with the product folder and
// the list the manifest makes, checks the list's own checksum (the installer
// refuses a setup whose list disagrees), that the packed uninstaller is one
// of ours carrying the same list and version, and what options asks. False
// with a reason when the setup, the folder or the manifest cannot be read at
// all, or the setup is not a built setup of ours.
bool VerifySetup(const std::string& setup, const std::string& productDir, const std::string& manifest,
                 const VerifyOptions& options, std::vector<Difference>& differences, std::string& error);

// One file a setup carries, as the checksum table says.
struct CarriedFile {
    std::string src;
    uint64_t size = 0;
    uint32_t crc = 0;
};

struct SetupContents {
    std::vector<CarriedFile> files;
    std::string version, url;  // the release settings
    std::string fileVersion;   // the version resource's FileVersion
    bool is64 = false;
    bool isSigned = false;     // carries a certificate table (not checked further)
};

// What a built setup carries, without a product folder. False with a reason
// when it is not a built setup of ours.
bool ListSetup(const std::string& setup, SetupContents& contents, std::string& error);

}  // namespace builder
