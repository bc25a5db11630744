// Security descriptors given to a file or folder as it is made, so that no
// moment exists in which it carries the inherited rights of its parent; and
// the rights a token carries.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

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

enum class TokenRights {
    Administrator,  // elevated, or the Administrators group enabled
    Limited,        // neither
    Unknown,        // the token could not be read
};

// The rule over what a token says: elevated (UAC's full token), or, where
// there is no UAC to elevate (elevation false or not reported), the
// Administrators group enabled. A group that cannot be checked decides
// nothing; what is neither proved nor disproved is Unknown.
TokenRights RightsFrom(std::optional<bool> elevated, std::optional<bool> administratorsEnabled);

// What token (primary or impersonation; TOKEN_QUERY and TOKEN_DUPLICATE)
// carries. A UAC-filtered token of an administrator holds the group as
// deny-only: Limited.
TokenRights AdministratorRights(HANDLE token);
// The rights of this process's own token.
TokenRights OwnAdministratorRights();
// Rights proved: a token that cannot be read has none.
inline bool HasAdministratorRights(HANDLE token) { return AdministratorRights(token) == TokenRights::Administrator; }

// The user token (TOKEN_QUERY) stands for, as SID text ("S-1-5-18" for the
// local system account); nullopt when it cannot be read.
std::optional<std::string> TokenUserSid(HANDLE token);
// The user of this process's own token.
std::optional<std::string> OwnTokenUserSid();

}  // namespace framework
