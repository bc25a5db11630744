// The installer's install file list (resource "XML" 158), parsed once before
// the application starts and kept for the whole process.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

class TiXmlDocument;

namespace install {

constexpr WORD kInstallListId = 158;
constexpr const char* kInstallListType = "XML";

// Bytes of a resource of a loaded module; they live as long as the module.
struct ResourceBytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
};
// False when the module has no such resource.
bool FindResourceBytes(HMODULE module, WORD id, const char* type, ResourceBytes& out);

// Parses resource 158 of the process's own module. Run by a static
// initializer; a missing resource gives an empty document.
void LoadInstallFileList();
// The document LoadInstallFileList made. It is never freed: a worker still
// extracting when the process exits must not read a destroyed list.
const TiXmlDocument& InstallFileList();

}  // namespace install
