#include "UninstallProduct.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>

#include "FinishInstall.h"
#include "InstallList.h"
#include "InstallLog.h"
#include "InstallPath.h"
#include "ProductNames.h"
#include "TargetFileWriter.h"
#include "UninstallRegistration.h"
#include "ComPtr.h"
#include "Handles.h"

namespace install {
namespace {

bool RemoveFile(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(path.c_str())) {
        LogLine("file deleted " + path);
        return true;
    }
    return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

void RemoveBelow(const std::string& folder, const char* name) {
    std::string path;
    if (!folder.empty() && JoinPath(path, folder, name)) RemoveFile(path);
}

// A value we wrote, recognised by what it holds.
bool ValueIs(HKEY root, const char* key, const char* name, const std::string& expected) {
    framework::UniqueRegKey k;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, k.Receive()) != ERROR_SUCCESS) return false;
    char data[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    return RegQueryValueExA(k.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
               ERROR_SUCCESS &&
           type == REG_SZ && lstrcmpiA(data, expected.c_str()) == 0;
}

void RemoveShellEntries() {
    const std::string startMenu = CommonProgramsFolder() + kStartMenuFolder;
    RemoveBelow(startMenu, kLaunchShortcut);
    RemoveBelow(startMenu, kUninstallShortcut);
    for (const WebLink& link : ProductWebLinks(kProductUrl)) RemoveBelow(startMenu, link.fileName.c_str());
    RemoveDirectoryA(startMenu.c_str());  // only when nothing else is in it
    RemoveBelow(ShellFolder(CSIDL_DESKTOPDIRECTORY), kDesktopShortcut);
    RemoveBelow(ShellFolder(CSIDL_APPDATA), kQuickLaunchShortcut);
}

void RemoveRegistryEntries(const std::string& dir) {
    if (ValueIs(HKEY_LOCAL_MACHINE, kRunKey, kAutoStartValue, dir + kMainExecutable)) {
        framework::UniqueRegKey run;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, run.Receive()) == ERROR_SUCCESS &&
            RegDeleteValueA(run.Get(), kAutoStartValue) == ERROR_SUCCESS)
            LogLine(std::string("registry value deleted HKLM\\") + kRunKey + " " + kAutoStartValue);
    }
    if (ValueIs(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", dir + kUninstallString) &&
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey) == ERROR_SUCCESS)
        LogLine(std::string("uninstall entry deleted HKLM\\") + kUninstallKey);
}

}  // namespace

int UninstallProduct(const std::string& dirText, const TiXmlDocument& list, const std::string& inUse) {
    std::string dir = dirText;
    CutTrailingBackslash(dir);
    // The way in goes first, the files last: a product folder that is gone
    // means the whole uninstall is done.
    RemoveShellEntries();
    RemoveRegistryEntries(dir);
    const auto entries = ReadInstallEntries(list);
    int kept = 0;
    std::string path;
    for (const InstallEntry& e : entries) {
        if (e.kind != InstallEntry::Kind::File || !JoinPath(path, dir, e.src)) continue;
        if (!RemoveFile(path) && lstrcmpiA(path.c_str(), inUse.c_str()) != 0) {
            LogFailure("failure: file not deleted " + path, GetLastError());
            ++kept;
        }
        RemoveFile(TargetFileWriter::PartialName(path));
    }
    // Deepest first; a folder that still holds something stays.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        if (e->kind == InstallEntry::Kind::Folder && JoinPath(path, dir, e->src) && RemoveDirectoryA(path.c_str()))
            LogLine("folder removed " + path);
    // The install directory itself, when nothing else is left in it: the
    // installer made it for the product (D:\Obelin by default).
    if (RemoveDirectoryA(dir.c_str())) LogLine("folder removed " + dir);
    return kept;
}

}  // namespace install
