#include "guards/InstallerLock.h"

#include "guards/InstallLog.h"
#include "Security.h"

namespace install {
namespace {

constexpr const wchar_t* kBoundaryName = L"KelvoSetup";
constexpr const wchar_t* kNamespaceAlias = L"KelvoSetup";
constexpr const wchar_t* kPrivateName = L"KelvoSetup\\KelvoSetupRunning";

// The private namespace calls, looked up in kernelbase.dll, which every
// process has loaded. Not kernel32's: Wine's entries there are stubs that
// end the process, and Wine's kernelbase has only some of them.
struct NamespaceApi {
    HANDLE(WINAPI* createBoundary)(LPCWSTR, ULONG) = nullptr;
    BOOL(WINAPI* addSid)(HANDLE*, PSID) = nullptr;
    void(WINAPI* deleteBoundary)(HANDLE) = nullptr;
    HANDLE(WINAPI* createNamespace)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) = nullptr;
    HANDLE(WINAPI* openNamespace)(LPVOID, LPCWSTR) = nullptr;
    BOOLEAN(WINAPI* closeNamespace)(HANDLE, ULONG) = nullptr;
    bool Complete() const {
        return createBoundary && addSid && deleteBoundary && createNamespace && openNamespace && closeNamespace;
    }
};

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const NamespaceApi& Api() {
    static const NamespaceApi api = [] {
        NamespaceApi found;
        const HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
        if (!kernelbase) return found;
        Resolve(kernelbase, "CreateBoundaryDescriptorW", found.createBoundary);
        Resolve(kernelbase, "AddSIDToBoundaryDescriptor", found.addSid);
        Resolve(kernelbase, "DeleteBoundaryDescriptor", found.deleteBoundary);
        Resolve(kernelbase, "CreatePrivateNamespaceW", found.createNamespace);
        Resolve(kernelbase, "OpenPrivateNamespaceW", found.openNamespace);
        Resolve(kernelbase, "ClosePrivateNamespace", found.closeNamespace);
        return found;
    }();
    return api;
}

// The namespace whose boundary is the Administrators group: made, or opened
// when another of us made it. Only a member of the group can make it, and
// its rights let only SYSTEM and Administrators open it.
UniqueNamespace LockNamespace(framework::SecurityAttributes& rights) {
    const NamespaceApi& api = Api();
    HANDLE boundary = api.createBoundary(kBoundaryName, 0);
    if (!boundary) return {};
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    UniqueNamespace space;
    // AddSIDToBoundaryDescriptor may give the boundary a new handle.
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
        api.addSid(&boundary, administrators)) {
        space.Reset(api.createNamespace(rights.Get(), boundary, kNamespaceAlias));
        if (!space && GetLastError() == ERROR_ALREADY_EXISTS) space.Reset(api.openNamespace(boundary, kNamespaceAlias));
    }
    const DWORD error = GetLastError();
    api.deleteBoundary(boundary);
    SetLastError(error);
    return space;
}

}  // namespace

const wchar_t* const kInstallerLockName = L"Global\\KelvoSetupRunning";

void NamespaceTraits::Close(Handle h) {
    // Not destroyed: a copy that joined the lock may still hold its mutex in it.
    if (Api().closeNamespace) Api().closeNamespace(h, 0);
}

bool PrivateNamespacesAvailable() { return Api().Complete(); }

std::optional<InstallerLock> InstallerLock::Acquire(bool join) {
    framework::SecurityAttributes rights(kInstallerLockSecurity);
    if (!rights.Valid()) {
        LogFailure("failure: the installer lock's rights do not convert", GetLastError());
        return std::nullopt;
    }
    UniqueNamespace space;
    const wchar_t* name = kInstallerLockName;
    if (PrivateNamespacesAvailable()) {
        space = LockNamespace(rights);
        if (!space) {
            LogFailure("failure: the installer lock's namespace can be neither made nor opened", GetLastError());
            return std::nullopt;
        }
        name = kPrivateName;
    }
    SetLastError(ERROR_SUCCESS);
    framework::UniqueHandle mutex(CreateMutexW(rights.Get(), FALSE, name));
    const DWORD error = GetLastError();
    // No handle: another kind of object has the name (ERROR_INVALID_HANDLE),
    // or a process of other rights made it (ERROR_ACCESS_DENIED). Never run
    // without the lock.
    if (!mutex) {
        LogFailure("failure: the installer lock cannot be taken", error);
        return std::nullopt;
    }
    // Taking it: the mutex must be new, else another of us holds it (or
    // someone made it first, which must not let us in either).
    if (!join && error == ERROR_ALREADY_EXISTS) return std::nullopt;
    return InstallerLock(std::move(space), std::move(mutex));
}

std::optional<InstallerLock> InstallerLock::Take() { return Acquire(false); }

std::optional<InstallerLock> InstallerLock::Join() { return Acquire(true); }

}  // namespace install
