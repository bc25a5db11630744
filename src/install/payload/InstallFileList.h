// The installer's install file list (resource "XML" 158), parsed once before
// the application starts and kept for the whole process.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "ResourceIds.h"
#include "Resources.h"

class TiXmlDocument;

namespace install {

constexpr WORD kInstallListId = IDR_INSTALL_LIST;
constexpr const char* kInstallListType = "XML";

using framework::FindResourceBytes;
using framework::ResourceBytes;

// Parses resource 158 of the process's own module. Run by a static
// initializer; a missing resource gives an empty document.
void LoadInstallFileList();
// The document LoadInstallFileList made. It is never freed: a worker still
// extracting when the process exits must not read a destroyed list.
const TiXmlDocument& InstallFileList();

}  // namespace install
