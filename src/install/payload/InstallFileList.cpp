#include "payload/InstallFileList.h"

#include <tinyxml.h>

#include "payload/InstallList.h"

namespace install {
namespace {

TiXmlDocument* document = nullptr;

// Before main, as the wizard expects the list to be there from the start.
const bool loadedAtStartUp = (LoadInstallFileList(), true);

}  // namespace

void LoadInstallFileList() {
    if (document) return;
    document = new TiXmlDocument();
    ResourceBytes bytes;
    if (FindResourceBytes(GetModuleHandleW(nullptr), kInstallListId, kInstallListType, bytes))
        ParseInstallList(*document, reinterpret_cast<const char*>(bytes.data), bytes.size);
}

const TiXmlDocument& InstallFileList() {
    (void)loadedAtStartUp;
    LoadInstallFileList();
    return *document;
}

}  // namespace install
