/*
 * Writes the product's uninstall entry under HKEY_LOCAL_MACHINE, building both paths before the
 * key is touched so that one that does not fit leaves no empty entry behind.
 */
#include "UninstallRegistration.h"

#include "InstallPath.h"
#include "InstallTexts.h"
#include "ProductNames.h"
#include "ComPtr.h"
#include "Handles.h"

namespace install {
namespace {

// For "abc" the size passed is 4.
void SetString(HKEY key, const char* name, const std::string& value) {
    // The stored length counts the terminating zero.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

}  // namespace

bool RegisterUninstall(const std::string& dir, Reporter& reporter) {
    std::string icon, uninstaller;
    if (!JoinPath(icon, dir, kMainExecutable) || !JoinPath(uninstaller, dir, kUninstallString)) {
        reporter.Show(texts::kPathTooLong, texts::kInstallErrorCaption);
        return false;
    }
    framework::UniqueRegKey key;
    // An existing key is opened rather than refused, so installing again overwrites the values.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS) {
        reporter.Show(texts::kRegistryOpenError, texts::kInstallErrorCaption);
        return false;
    }
    SetString(key.Get(), "DisplayIcon", icon);
    SetString(key.Get(), "DisplayName", kDisplayName);
    // UninstallProduct deletes the key only if this value names the uninstaller in its own
    // directory, so the two must keep building that path alike.
    SetString(key.Get(), "UninstallString", uninstaller);
    return true;
}

}  // namespace install
