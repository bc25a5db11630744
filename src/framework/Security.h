// Security descriptors given to a file or folder as it is made, so that no
// moment exists in which it carries the inherited rights of its parent.
#pragma once

#include <windows.h>

#include "UniqueOwner.h"

namespace framework {

struct LocalTraits {  // LocalAlloc memory: what the SDDL conversion hands back
    using Handle = HLOCAL;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { LocalFree(h); }
};
using UniqueLocal = UniqueOwner<LocalTraits>;

class SecurityAttributes {
public:
    // From SDDL text ("D:P(A;OICI;FA;;;SY)..."); Valid() is false when the
    // text does not convert.
    explicit SecurityAttributes(const char* sddl);
    bool Valid() const { return static_cast<bool>(descriptor_); }
    // For CreateDirectory and CreateFile; not inheritable as a handle.
    SECURITY_ATTRIBUTES* Get() { return Valid() ? &attributes_ : nullptr; }
    PSECURITY_DESCRIPTOR Descriptor() const { return descriptor_.Get(); }

private:
    UniqueLocal descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

// True when this process runs with an administrator's full rights: an
// elevated token, or the Administrators group enabled in it (no UAC).
bool ProcessIsElevated();

}  // namespace framework
