// Kelvo Setup: the wizard that installs Kelvo from this executable's own
// resources.
#include <windows.h>

#include "CMYSKIN2App.h"
#include "DllSearch.h"
#include "Security.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can load a DLL by name: the installer's own folder is
    // often a downloads folder.
    framework::SearchSystemFolderOnly();
    CMYSKIN2App app(framework::OwnTokenUserSid);
    return app.Run();
}
