/*
 * Creates shell shortcuts and Internet shortcut files through the shell's COM objects, and reads
 * back where a shell shortcut leads. Both creators fill in an object and hand it to SaveAs.
 * ReadShortcutTarget opens the file, checks its size, reads it into memory and has Parse load the
 * link from those bytes. The creators rely on the caller's COM, while the reader sets up an
 * apartment of its own around Parse.
 */
#include "shell/Shortcuts.h"

#include <intshcut.h>
#include <isguids.h>
#include <objidl.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "paths/InstallPath.h"
#include "settings/ProductNames.h"
#include "ComPtr.h"
#include "FileSystem.h"
#include "Handles.h"
#include "Text.h"

namespace install {
namespace {

// Both kinds of object save through IPersistFile, so any COM object that offers it will do here.
HRESULT SaveAs(IUnknown* object, const std::string& path) {
    framework::ComPtr<IPersistFile> file;
    HRESULT hr = object->QueryInterface(IID_IPersistFile, file.Receive());
    if (FAILED(hr)) return hr;
    return file->Save(framework::Wide(path).c_str(), TRUE);
}

// A shortcut of ours is a few hundred bytes; anything this large is not one.
constexpr LONGLONG kMaxShortcutBytes = 64 * 1024;

ShortcutTarget Fail(ShortcutTarget::Fault fault, DWORD error = ERROR_SUCCESS) {
    ShortcutTarget result;
    result.fault = fault;
    result.error = error;
    return result;
}

// The shell reads the bytes already read, never the file by its name again.
ShortcutTarget Parse(const std::vector<char>& bytes) {
    // CreateStreamOnHGlobal needs movable memory, which has to be locked for the copy and unlocked
    // again.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return Fail(ShortcutTarget::Fault::Unreadable, GetLastError());
    if (void* at = GlobalLock(memory)) {
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(at));
        GlobalUnlock(memory);
    }
    framework::ComPtr<IStream> stream;
    // TRUE hands the memory to the stream, which frees it on its last release. Only when the call
    // fails does the block still belong to this function, so only then is it freed here.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.Out()))) {
        GlobalFree(memory);
        return Fail(ShortcutTarget::Fault::Unreadable);
    }
    framework::ComPtr<IShellLinkW> link;
    framework::ComPtr<IPersistStream> persist;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Receive())) ||
        FAILED(link->QueryInterface(IID_IPersistStream, persist.Receive())))
        return Fail(ShortcutTarget::Fault::Unreadable);
    // Failures before this point are the system's and count as Unreadable; a failed load is put
    // down to the bytes.
    if (FAILED(persist->Load(stream.Get()))) return Fail(ShortcutTarget::Fault::NotAShortcut);
    // The item list keeps the target in UTF-16; the path beside it may have
    // gone through the code page (Wine keeps it so), losing what it cannot spell.
    wchar_t path[MAX_PATH] = {};
    PIDLIST_ABSOLUTE items = nullptr;
    if (SUCCEEDED(link->GetIDList(&items)) && items) {
        // Fails for items that have no file system path. The path is then cleared, so that the
        // question to GetPath below is still asked.
        const BOOL named = SHGetPathFromIDListW(items, path);
        CoTaskMemFree(items);
        if (!named) path[0] = L'\0';
    }
    // GetPath answers S_FALSE when the link holds no path. That is a success code, so the test is
    // for S_OK itself. The raw path keeps environment variables unexpanded.
    if (!path[0] && (link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK || !path[0]))
        return Fail(ShortcutTarget::Fault::NotAShortcut);
    ShortcutTarget result;
    result.target = framework::Utf8(path);
    return result;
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
    // With no flags the shell is not asked to guess a scheme, so the address must bring its own.
    hr = url->SetURL(framework::Wide(address).c_str(), 0);
    if (FAILED(hr)) return hr;
    return SaveAs(url.Get(), link);
}

ShortcutTarget ReadShortcutTarget(const std::string& shortcut) {
    namespace fs = framework::fs;
    fs::Result opened;
    // Sharing only reads keeps other programs from writing, renaming or deleting the file while it
    // is open here.
    framework::UniqueFile file =
        fs::OpenExistingFile(shortcut, GENERIC_READ, FILE_SHARE_READ, /*singleName=*/true, opened);
    if (!file) {
        switch (opened.fault) {
        case fs::Fault::Missing: return Fail(ShortcutTarget::Fault::Missing, opened.error);
        case fs::Fault::Link:
        case fs::Fault::ManyNames: return Fail(ShortcutTarget::Fault::Link, opened.error);
        case fs::Fault::WrongKind: return Fail(ShortcutTarget::Fault::NotAShortcut, opened.error);
        default: return Fail(ShortcutTarget::Fault::Unreadable, opened.error);
        }
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) return Fail(ShortcutTarget::Fault::Unreadable, GetLastError());
    // Tested before the buffer is made: 65536 bytes still pass, 65537 and an empty file do not.
    // The limit also means that the casts below lose nothing.
    if (size.QuadPart <= 0 || size.QuadPart > kMaxShortcutBytes) return Fail(ShortcutTarget::Fault::NotAShortcut);
    std::vector<char> bytes(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
        return Fail(ShortcutTarget::Fault::Unreadable, GetLastError());
    // A read may bring fewer bytes than asked for; the rest of the buffer is only zeros and must
    // not reach Parse.
    bytes.resize(got);
    // Parse releases its COM pointers before it returns, so none of them outlives this apartment.
    framework::ComApartment com;
    return Parse(bytes);
}

const char* Describe(ShortcutTarget::Fault fault) {
    switch (fault) {
    case ShortcutTarget::Fault::None: return "a shortcut";
    case ShortcutTarget::Fault::Missing: return "not there";
    case ShortcutTarget::Fault::Link: return "a link, reached through one, or a file of more names";
    case ShortcutTarget::Fault::Unreadable: return "unreadable";
    case ShortcutTarget::Fault::NotAShortcut: return "not a shell shortcut";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new fault lacks its text.
    return "unknown";
}

}  // namespace install
