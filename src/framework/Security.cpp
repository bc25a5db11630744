#include "Security.h"

#include <sddl.h>

#include "Handles.h"
#include "Text.h"

namespace framework {

SecurityAttributes::SecurityAttributes(const char* sddl) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (sddl && ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl).c_str(), SDDL_REVISION_1, &made,
                                                                     nullptr))
        descriptor_.Reset(made);
    attributes_ = {sizeof attributes_, descriptor_.Get(), FALSE};
}

bool ProcessIsElevated() {
    UniqueHandle token;
    TOKEN_ELEVATION elevation{};
    DWORD got = 0;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive()) &&
        GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &got) &&
        elevation.TokenIsElevated)
        return true;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           CheckTokenMembership(nullptr, administrators, &member) && member;
}

}  // namespace framework
