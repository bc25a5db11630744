#include "FolderTrust.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "Handles.h"
#include "Security.h"
#include "Text.h"

namespace framework {
namespace {

// What reading and running a folder take; any other bit (writing data,
// attributes or extended attributes, adding, deleting, rights, owner, the
// audit list, generic writing or all) lets its holder change the folder or
// what is in it. Writing attributes alone turns an empty folder into a
// junction; a bit no one knows a use for is counted too.
constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | FILE_READ_EA | FILE_EXECUTE | FILE_READ_ATTRIBUTES |
                                    READ_CONTROL | SYNCHRONIZE | GENERIC_READ | GENERIC_EXECUTE;

// What on a root lets its holder take the product folder out of it:
// deleting (renaming) a child, or changing the root's rights or owner to
// get there. Generic writing does not map to them for files, but no normal
// root hands it out.
constexpr ACCESS_MASK kRootChangeRights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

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

bool IsInstaller(PSID sid, const Installer& installer) { return installer.sid && EqualSid(sid, installer.sid); }

bool IsTrusted(PSID sid, const Installer& installer) {
    return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) ||
           IsTrustedInstaller(sid) || (installer.trusted && IsInstaller(sid, installer));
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

std::string OwnerWhy(PSID owner, const Installer& installer) {
    if (IsInstaller(owner, installer))
        return "it is owned by the installing account " + SidText(owner) +
               " itself, whose processes that are not elevated may change it";
    return "it is owned by " + SidText(owner);
}

// The owner, then every allow entry the rule looks at: changing is what the
// entry allows beyond what harmless leaves.
TrustFinding Judge(PSECURITY_DESCRIPTOR descriptor, const Installer& installer, bool rootOnly) {
    TrustFinding finding;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner) {
        finding.why = "it has no owner";
        return finding;
    }
    if (!IsTrusted(owner, installer)) {
        finding.why = OwnerWhy(owner, installer);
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
        // On a root, what it hands down goes to folders that are judged
        // themselves, or made with rights of our own.
        if (rootOnly && (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        ACCESS_MASK mask = 0;
        PSID sid = AllowedSid(header, mask);
        if (!sid) {
            // An entry of a kind folders never carry: not judged, not trusted.
            finding.why = "it carries an access entry of an unexpected kind";
            return finding;
        }
        if (IsWellKnown(sid, WinCreatorOwnerSid)) continue;
        const bool changes = rootOnly ? (mask & kRootChangeRights) != 0 : (mask & ~kReadRights) != 0;
        if (changes && !IsTrusted(sid, installer)) {
            finding.why = rootOnly ? "it lets " + SidText(sid) + " delete, rename or take what is in it"
                                   : "it lets " + SidText(sid) + " change it or what is in it";
            return finding;
        }
    }
    finding.trusted = true;
    return finding;
}

// The process's user SID, copied into user.
PSID OwnUser(std::vector<unsigned char>& user) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return nullptr;
    const UniqueHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    user.assign(size ? size : sizeof(TOKEN_USER), 0);
    if (!GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) return nullptr;
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// Owner and rights of path; nullptr (error set) when they cannot be read.
UniqueLocal ReadDescriptor(const std::string& path, DWORD& error) {
    PSECURITY_DESCRIPTOR read = nullptr;
    error = GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  nullptr, &read);
    return UniqueLocal(error == ERROR_SUCCESS ? read : nullptr);
}

// The running account as the judge sees it; its SID lives in user.
Installer OwnInstaller(std::vector<unsigned char>& user) {
    PSID self = OwnUser(user);
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    DWORD error = ERROR_SUCCESS;
    const UniqueLocal systemFolder =
        length > 0 && length < MAX_PATH ? ReadDescriptor(Utf8(system), error) : UniqueLocal(nullptr);
    return JudgeInstaller(self, systemFolder.Get());
}

TrustFinding Unreadable(DWORD error) {
    return {false, "its rights cannot be read (error " + std::to_string(error) + ")"};
}

}  // namespace

Installer JudgeInstaller(PSID user, PSECURITY_DESCRIPTOR systemFolder) {
    Installer installer;
    installer.sid = user;
    if (!user) return installer;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    const bool ownsSystem = systemFolder && GetSecurityDescriptorOwner(systemFolder, &owner, &defaulted) && owner &&
                            EqualSid(owner, user);
    installer.trusted = IsWellKnown(user, WinLocalSystemSid) || ownsSystem;
    return installer;
}

TrustFinding JudgeDescriptor(PSECURITY_DESCRIPTOR descriptor, const Installer& installer) {
    return Judge(descriptor, installer, false);
}

TrustFinding JudgeRootDescriptor(PSECURITY_DESCRIPTOR descriptor, const Installer& installer) {
    return Judge(descriptor, installer, true);
}

namespace {

// A descriptor read from the system, judged against the running account.
TrustFinding JudgeRead(const UniqueLocal& descriptor, DWORD error, bool root) {
    if (!descriptor) return Unreadable(error);
    std::vector<unsigned char> user;
    return Judge(descriptor.Get(), OwnInstaller(user), root);
}

}  // namespace

TrustFinding JudgeFolder(const std::string& path) {
    DWORD error = ERROR_SUCCESS;
    const UniqueLocal descriptor = ReadDescriptor(path, error);
    return JudgeRead(descriptor, error, false);
}

TrustFinding JudgeDriveRoot(const std::string& root) {
    DWORD error = ERROR_SUCCESS;
    const UniqueLocal descriptor = ReadDescriptor(root, error);
    return JudgeRead(descriptor, error, true);
}

TrustFinding JudgeOwnFolder(const std::string& path) {
    DWORD error = ERROR_SUCCESS;
    const UniqueLocal descriptor = ReadDescriptor(path, error);
    if (!descriptor) return Unreadable(error);
    std::vector<unsigned char> user;
    Installer self;
    self.sid = OwnUser(user);
    self.trusted = self.sid != nullptr;
    return JudgeDescriptor(descriptor.Get(), self);
}

TrustFinding JudgeHandle(HANDLE handle) {
    PSECURITY_DESCRIPTOR read = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, nullptr, nullptr, &read);
    return JudgeRead(UniqueLocal(error == ERROR_SUCCESS ? read : nullptr), error, false);
}

}  // namespace framework
