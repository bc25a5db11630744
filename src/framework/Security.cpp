/*
 * Turns SDDL text into security attributes and answers two questions about a token: whether it
 * carries administrator rights, and which user it belongs to. The rights answer comes from two
 * separate queries, elevation and enabled group membership, each kept as an optional so that a
 * failed query stays distinct from a "no". The Own... functions open the process token, hand it to
 * the general versions and close it on return.
 */
#include "Security.h"

#include <sddl.h>

#include <vector>

#include "Handles.h"
#include "Text.h"

namespace framework {

SecurityAttributes::SecurityAttributes(const char* sddl) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (sddl && ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl).c_str(), SDDL_REVISION_1, &made,
                                                                     nullptr))
        descriptor_.Reset(made);
    // The attributes only borrow descriptor_'s pointer, so they must not be used after this object
    // is gone. FALSE keeps handles made with them from being inherited.
    attributes_ = {sizeof attributes_, descriptor_.Get(), FALSE};
}

// One "yes" is enough, but only the group query can prove Limited: elevated = false with no group
// answer gives Unknown.
TokenRights RightsFrom(std::optional<bool> elevated, std::optional<bool> administratorsEnabled) {
    if (elevated.value_or(false) || administratorsEnabled.value_or(false)) return TokenRights::Administrator;
    if (administratorsEnabled) return TokenRights::Limited;
    return TokenRights::Unknown;
}

TokenRights AdministratorRights(HANDLE token) {
    std::optional<bool> elevated;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // Not reported before Vista: the group alone decides there.
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
        elevated = elevation.TokenIsElevated != 0;

    // CheckTokenMembership takes impersonation tokens only; a duplicate of a
    // primary one keeps the groups and their deny-only marks.
    TOKEN_TYPE type = TokenPrimary;
    UniqueHandle duplicate;
    HANDLE impersonation = token;
    // A token whose type cannot be read is treated as primary. Duplicating needs TOKEN_DUPLICATE
    // access; if it fails, enabled stays empty.
    if (!GetTokenInformation(token, TokenType, &type, sizeof type, &size) || type == TokenPrimary)
        impersonation = DuplicateToken(token, SecurityIdentification, duplicate.Receive()) ? duplicate.Get() : nullptr;
    std::optional<bool> enabled;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    BOOL member = FALSE;
    if (impersonation && CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize) &&
        CheckTokenMembership(impersonation, sid, &member))
        enabled = member != FALSE;
    return RightsFrom(elevated, enabled);
}

TokenRights OwnAdministratorRights() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) return TokenRights::Unknown;
    const UniqueHandle owned(token);
    return AdministratorRights(owned.Get());
}

std::optional<std::string> TokenUserSid(HANDLE token) {
    // TOKEN_USER is followed by the SID it points to: the size is asked first.
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return std::nullopt;
    // The SID lies inside this buffer, so it must outlive the conversion to text.
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return std::nullopt;
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return std::nullopt;
    const UniqueLocal owned(text);
    return Utf8(text);
}

std::optional<std::string> OwnTokenUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
    const UniqueHandle owned(token);
    return TokenUserSid(owned.Get());
}

}  // namespace framework
