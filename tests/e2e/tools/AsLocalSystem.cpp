// kelvo_setup_as_system.exe: the setup as a deployment tool starts it, as
// the local system account, for the roads. Wine runs every program as one
// administrator and cannot make a token of SYSTEM's, so this build of the
// setup, made for the tests alone (never shipped nor signed), hands the
// application SYSTEM's SID where the shipped one reads its own token.
// Nothing else differs: the same application, wizard, resources and payloads.
#include <windows.h>

#include <optional>
#include <string>

#include "CMYSKIN2App.h"
#include "DllSearch.h"
#include "shell/UserPlaces.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    framework::SearchSystemFolderOnly();
    CMYSKIN2App app([] { return std::optional<std::string>(install::kLocalSystemSid); });
    return app.Run();
}
