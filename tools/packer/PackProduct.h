// packer pack: the product folder and its manifest become the install file
// list, one payload a file and the resource script that embeds them.
#pragma once

#include <string>
#include <vector>

namespace packer {

// Writes into outDir: InstallFileList.xml (GB2312), <id>.huf for every file,
// checksums.txt (what each file and the list must decode to) and payloads.rc. On failure: false and a one-line reason; a manifest that
// names a path outside the install directory writes nothing.
// release: "version=...\nurl=...\n" for release.txt, embedded too; empty:
// none. Checked first: bad settings write nothing.
bool PackProduct(const std::string& productDir, const std::string& manifest,
                 const std::string& outDir, std::string& error, const std::string& release = {});

// A checksum table for payloads made one by one (the tests' own): the list
// file and "<id>=<original file>" pairs.
bool WriteChecksums(const std::string& out, const std::string& list, const std::vector<std::string>& payloads,
                    std::string& error);

// The install file list alone (the uninstaller embeds it).
bool WriteInstallList(const std::string& manifest, const std::string& out, std::string& error);

}  // namespace packer
