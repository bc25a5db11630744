#include "FolderTrust.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "Handles.h"
#include "Security.h"
#include "Text.h"

namespace framework {
namespace {

// Rights that let their holder change a folder or what is in it.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// TrustedInstaller's service SID.
constexpr const wchar_t* kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text)) return "?";
    const std::string result = Utf8(text);
    LocalFree(text);
    return result;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

bool IsTrustedInstaller(PSID sid) {
    PSID known = nullptr;
    if (!ConvertStringSidToSidW(kTrustedInstaller, &known)) return false;
    const bool same = EqualSid(sid, known) != FALSE;
    LocalFree(known);
    return same;
}

bool IsTrusted(PSID sid, PSID installer) {
    return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) ||
           IsTrustedInstaller(sid) || (installer && EqualSid(sid, installer));
}

// The SID an allow entry names; nullptr for entries that allow nothing.
PSID AllowedSid(const ACE_HEADER* header, ACCESS_MASK& mask) {
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
        mask = ace->Mask;
        return const_cast<DWORD*>(&ace->SidStart);
    }
    default: return nullptr;
    }
}

bool Allows(const ACE_HEADER* header) {
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
    case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: return true;
    default: return false;
    }
}

}  // namespace

TrustFinding JudgeDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID installer) {
    TrustFinding finding;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner) {
        finding.why = "it has no owner";
        return finding;
    }
    if (!IsTrusted(owner, installer)) {
        finding.why = "it is owned by " + SidText(owner);
        return finding;
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
        finding.why = "its rights cannot be read";
        return finding;
    }
    if (!present || !dacl) {
        finding.why = "it has no access list: everyone may change it";
        return finding;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            finding.why = "its rights cannot be read";
            return finding;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (!Allows(header)) continue;
        ACCESS_MASK mask = 0;
        PSID sid = AllowedSid(header, mask);
        if (!sid) {
            // An entry of a kind folders never carry: not judged, not trusted.
            finding.why = "it carries an access entry of an unexpected kind";
            return finding;
        }
        if (IsWellKnown(sid, WinCreatorOwnerSid) || IsWellKnown(sid, WinCreatorGroupSid)) continue;
        if ((mask & kChangeRights) && !IsTrusted(sid, installer)) {
            finding.why = "it lets " + SidText(sid) + " change it or what is in it";
            return finding;
        }
    }
    finding.trusted = true;
    return finding;
}

TrustFinding JudgeFolder(const std::string& path) {
    PSECURITY_DESCRIPTOR read = nullptr;
    const DWORD error = GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, nullptr, nullptr, &read);
    if (error != ERROR_SUCCESS) return {false, "its rights cannot be read (error " + std::to_string(error) + ")"};
    const UniqueLocal descriptor(read);

    UniqueHandle token;
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return JudgeDescriptor(read, nullptr);
    token.Reset(opened);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size ? size : sizeof(TOKEN_USER));
    PSID self = GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)
                    ? reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid
                    : nullptr;
    return JudgeDescriptor(read, self);
}

}  // namespace framework
