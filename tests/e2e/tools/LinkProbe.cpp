// link_probe.exe LINK: prints a shell link as Windows reads it, one JSON
// object in UTF-8: the path it keeps, the path its item id list names (what
// the shell resolves first), its working folder and hot key.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "Probe.h"

namespace {

using probe::Json;

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count != 2) return 2;
    if (FAILED(CoInitialize(nullptr))) return 3;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int code = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(args[1], STGM_READ))) {
        wchar_t path[MAX_PATH] = {}, folder[MAX_PATH] = {}, named[MAX_PATH] = {};
        WORD hotKey = 0;
        link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetWorkingDirectory(folder, MAX_PATH);
        link->GetHotkey(&hotKey);
        PIDLIST_ABSOLUTE items = nullptr;
        if (SUCCEEDED(link->GetIDList(&items)) && items) {
            SHGetPathFromIDListW(items, named);
            CoTaskMemFree(items);
        }
        std::printf("{\"path\":%s,\"idlist\":%s,\"workdir\":%s,\"hotkey\":%u}\n", Json(path).c_str(),
                    Json(named).c_str(), Json(folder).c_str(), hotKey);
        code = 0;
    }
    if (file) file->Release();
    if (link) link->Release();
    CoUninitialize();
    LocalFree(args);
    std::fflush(stdout);
    return code;
}
