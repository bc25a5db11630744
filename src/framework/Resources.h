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
inline bool FindResourceBytes(HMODULE module, WORD id, const char* type, ResourceBytes& out) {
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return false;
    out.data = static_cast<const unsigned char*>(data);
    out.size = SizeofResource(module, info);
    return true;
}

// A copy of the resource; empty when there is none.
inline std::string ResourceText(HMODULE module, WORD id, const char* type) {
    ResourceBytes bytes;
    if (!FindResourceBytes(module, id, type, bytes)) return {};
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

}  // namespace framework
