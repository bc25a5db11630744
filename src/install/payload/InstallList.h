// The install file list read into typed entries: what the install run, the
// preflight and the uninstaller walk. No Windows here.
//
//   <?xml version="1.0" encoding="gb2312"?>
//   <Path>                                  top element; its name is not checked
//     <Dictionery src="\Obelin"/>           a folder, one level, parents first
//     <File src="\Obelin\Tarnix.exe" type="EXE" id="201"/>
//   </Path>                                 payload = resource (id, type)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;

namespace install {

struct InstallEntry {
    enum class Kind { Folder, File, Other };
    Kind kind;
    std::string src;   // below the install directory, begins with '\'; UTF-8
    std::string type;  // File only: resource type name
    uint16_t id = 0;   // File only: resource identifier
};

// Elements in document order. Skipped, never fatal: a missing top element;
// a "Dictionery" without src; a "File" without src, type or a usable id;
// any src that would leave the install directory. Other named elements are
// kept as Kind::Other (with their src, if safe) for the emptying walk.
std::vector<InstallEntry> ReadInstallEntries(const TiXmlDocument& list);

// Parses exactly size bytes (the resource is not zero-terminated).
void ParseInstallList(TiXmlDocument& doc, const char* data, size_t size);

// "id": leading decimal digits, 1..65535 (an integer resource identifier).
bool ParseResourceId(const char* text, uint16_t& id);

}  // namespace install
