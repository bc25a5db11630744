// The product manifest the packer turns into the install file list. One
// entry a line, in install order; '#' starts a comment:
//
//   folder \Obelin
//   folder \Obelin\Bin
//   file   \Obelin\Tarnix.exe EXE 201
//   file   \Obelin\readme.txt TXT         (an id is assigned)
//
// Paths are below the install directory and begin with a backslash; the
// product folder holds the same tree with '/' for '\'. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packer {

struct ManifestEntry {
    bool isFolder = false;
    std::string src;   // "\Obelin\Tarnix.exe"
    std::string type;  // resource type name, files only
    uint16_t id = 0;   // resource identifier, files only
    int line = 0;
};

// Files listed without an id get the free ones from here up, in list order.
constexpr uint16_t kFirstAssignedId = 201;

// False with "line N: reason" in error for the first entry that is malformed,
// would leave the install directory ("..", absolute, drive, ':'), lies in a
// folder not listed before it, or repeats an id or a path.
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries, std::string& error);

// The install file list: GB2312 XML, top element "Path".
std::string InstallListXml(const std::vector<ManifestEntry>& entries);

// Resource script lines embedding the list (XML 158), the checksum table
// (SUMS 159, checksums.txt in payloadDir) and every payload, named <id>.huf
// in payloadDir.
std::string ResourceScript(const std::vector<ManifestEntry>& entries, const std::string& listPath,
                           const std::string& payloadDir);

}  // namespace packer
