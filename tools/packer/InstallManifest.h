// The product manifest that becomes the install file list. One entry a
// line, in install order:
//
//   folder \Obelin
//   folder \Obelin\Bin
//   file   \Obelin\Tarnix.exe EXE 201
//   file   \Obelin\readme.txt TXT         (an id is assigned)
//   file   "\Obelin\Release Notes.txt" TXT
//   # a comment: '#' at the start of a line or of a field
//
// Paths are below the install directory and begin with a backslash; the
// product folder holds the same tree with '/' for '\'. A field in double
// quotes keeps its blanks and '#'. Texts are UTF-8, with or without a
// byte-order mark; lines end in LF or CR LF.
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
// would leave the install directory ("..", absolute, drive, ':'), has a name
// Windows would refuse or change (install::CheckListPath) or GBK lacks, lies
// in a folder not listed before it, or repeats an id or a path (names
// compared as Windows does, every script's case ignored).
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries, std::string& error);

// A resource type name: a letter, then letters, digits and '_'.
bool IsResourceTypeName(const std::string& type);

// A text as a message shows it: control characters as \xNN, which would
// otherwise be invisible.
std::string Shown(const std::string& text);

// The name rule of one list path, as ParseManifest applies it: false with
// "'PATH' reason" in why.
bool CheckListName(const std::string& src, std::string& why);

// The install file list: GB2312 XML, top element "Path".
std::string InstallListXml(const std::vector<ManifestEntry>& entries);

// Resource script lines embedding the list (XML 158), the checksum table
// (SUMS 159, checksums.txt in payloadDir) and every payload, named
// <id><payloadExtension> in payloadDir.
std::string ResourceScript(const std::vector<ManifestEntry>& entries, const std::string& listPath,
                           const std::string& payloadDir, const std::string& payloadExtension = ".huf");

}  // namespace packer
