/*
 * Creates shell shortcuts and web links through the shell's own COM objects. Both public functions
 * fill an object in memory and pass it to SaveAs, which asks it for IPersistFile and writes the
 * file. COM must already be initialised on the calling thread, or CoCreateInstance fails and no
 * file is made.
 */
#include "Shortcuts.h"

#include <intshcut.h>
#include <isguids.h>
#include <objidl.h>
#include <shlobj.h>

#include "InstallPath.h"
#include "ProductNames.h"
#include "ComPtr.h"
#include "Handles.h"

namespace install {
namespace {

// IPersistFile::Save takes UTF-16; our paths are ANSI.
bool ToWide(const std::string& path, WCHAR (&wide)[MAX_PATH]) {
    // With -1 the terminating zero is converted too, so 259 UTF-16 units still fit; a longer path
    // gives 0 and so false.
    return MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) > 0;
}

HRESULT SaveAs(IUnknown* object, const std::string& path) {
    framework::ComPtr<IPersistFile> file;
    HRESULT hr = object->QueryInterface(IID_IPersistFile, file.Receive());
    if (FAILED(hr)) return hr;
    WCHAR wide[MAX_PATH];
    if (!ToWide(path, wide)) return E_INVALIDARG;
    return file->Save(wide, TRUE);
}

}  // namespace

int CreateShellShortcut(const std::string& target, const std::string& shortcut) {
    framework::ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.Receive())))
        return 0;
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(FolderOf(target).c_str());
    link->SetHotkey(kShortcutHotKey);
    // 1 or 0 here, where CreateWebLink hands back the HRESULT itself.
    return SUCCEEDED(SaveAs(link.Get(), shortcut)) ? 1 : 0;
}

HRESULT CreateWebLink(const std::string& address, const std::string& link) {
    framework::ComPtr<IUniformResourceLocatorA> url;
    HRESULT hr = CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IUniformResourceLocatorA, url.Receive());
    if (FAILED(hr)) return hr;
    hr = url->SetURL(address.c_str(), 0);
    if (FAILED(hr)) return hr;
    return SaveAs(url.Get(), link);
}

}  // namespace install
