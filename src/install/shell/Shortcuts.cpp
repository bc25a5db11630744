#include "shell/Shortcuts.h"

#include <intshcut.h>
#include <isguids.h>
#include <objidl.h>
#include <shlobj.h>

#include "paths/InstallPath.h"
#include "settings/ProductNames.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Text.h"

namespace install {
namespace {

HRESULT SaveAs(IUnknown* object, const std::string& path) {
    framework::ComPtr<IPersistFile> file;
    HRESULT hr = object->QueryInterface(IID_IPersistFile, file.Receive());
    if (FAILED(hr)) return hr;
    return file->Save(framework::Wide(path).c_str(), TRUE);
}

}  // namespace

int CreateShellShortcut(const std::string& target, const std::string& shortcut) {
    framework::ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.Receive())))
        return 0;
    link->SetPath(framework::Wide(target).c_str());
    link->SetWorkingDirectory(framework::Wide(FolderOf(target)).c_str());
    link->SetHotkey(kShortcutHotKey);
    return SUCCEEDED(SaveAs(link.Get(), shortcut)) ? 1 : 0;
}

HRESULT CreateWebLink(const std::string& address, const std::string& link) {
    framework::ComPtr<IUniformResourceLocatorW> url;
    HRESULT hr = CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IUniformResourceLocatorW, url.Receive());
    if (FAILED(hr)) return hr;
    hr = url->SetURL(framework::Wide(address).c_str(), 0);
    if (FAILED(hr)) return hr;
    return SaveAs(url.Get(), link);
}

}  // namespace install
