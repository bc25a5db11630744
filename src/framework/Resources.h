// The bytes of a resource of a loaded module.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace framework {

// They live as long as the module does.
struct ResourceBytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// False, and `out` left as it was, when the module has no such resource.
// type: an ASCII type name ("xml", "EXE") or a numbered one (RT_DIALOG).
inline bool FindResourceBytes(HMODULE module, WORD id, const char* type, ResourceBytes& out) {
    std::wstring typeName;
    if (!IS_INTRESOURCE(type))
        for (const char* c = type; *c; ++c) typeName += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    const wchar_t* wideType = IS_INTRESOURCE(type) ? MAKEINTRESOURCEW(LOWORD(reinterpret_cast<ULONG_PTR>(type)))
                                                   : typeName.c_str();
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), wideType);
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return false;
    out.data = static_cast<const unsigned char*>(data);
    out.size = SizeofResource(module, info);
    return true;
}

// A copy of the resource, as stored (GBK for the texts); empty when there
// is none.
inline std::string ResourceText(HMODULE module, WORD id, const char* type) {
    ResourceBytes bytes;
    if (!FindResourceBytes(module, id, type, bytes)) return {};
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

}  // namespace framework
