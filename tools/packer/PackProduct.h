// packer pack: the product folder and its manifest become the install file
// list, one payload a file and the resource script that embeds them.
#pragma once

#include <string>

namespace packer {

// Writes into outDir: InstallFileList.xml (GB2312), <id>.huf for every file
// and payloads.rc. On failure: false and a one-line reason; a manifest that
// names a path outside the install directory writes nothing.
bool PackProduct(const std::string& productDir, const std::string& manifest,
                 const std::string& outDir, std::string& error);

// The install file list alone (the uninstaller embeds it).
bool WriteInstallList(const std::string& manifest, const std::string& out, std::string& error);

}  // namespace packer
