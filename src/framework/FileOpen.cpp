#include "FileOpen.h"

#include "FileSystem.h"
#include "Text.h"

namespace framework::fs {
namespace {

// Others may read the log and append to it (the uninstaller's copy); delete
// sharing lets a second opener of a file we created hold it while we hold
// ours with DELETE. A rename or a new name given meanwhile cannot move our
// handle to another file.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Write, and read the attributes the checks need.
constexpr DWORD kAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
// The name itself is opened, not what a reparse point in it leads to.
constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// Calls fill(buffer, size) until the text fits; empty on failure.
template <typename Fill>
std::wstring Grown(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) return {};
        if (length < text.size()) return text.substr(0, length);
        text.assign(length + 1, L'\0');
    }
    return {};
}

std::wstring FullPathW(const std::wstring& path) {
    return Grown([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
}

struct Verdict {
    OpenRefusal refusal;
    DWORD error;
};

Verdict Failed() { return {OpenRefusal::WindowsError, GetLastError()}; }

// Windows marks a symbolic link or junction opened as itself as a reparse
// point; the name count shows a hard link; the final path shows a link that
// was followed anyway (Wine follows symbolic links whatever the flags say,
// and a directory link on the way is followed on Windows too).
Verdict Check(HANDLE file, const std::wstring& asked) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return Failed();
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return {OpenRefusal::ReparsePoint, ERROR_SUCCESS};
    // The standard information, not GetFileInformationByHandle: it answers
    // for a pipe given as the log too.
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) return Failed();
    if (standard.NumberOfLinks != 1) return {OpenRefusal::ManyNames, ERROR_SUCCESS};
    const Result reached = ReachedByName(file, FullPathW(asked));
    if (reached.fault == Fault::Link) return {OpenRefusal::Elsewhere, ERROR_SUCCESS};
    if (!reached.Ok()) return {OpenRefusal::WindowsError, reached.error};
    return {OpenRefusal::None, ERROR_SUCCESS};
}

bool Empty(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return false;
    // Nothing to cut, and a pipe could not be cut.
    if (size.QuadPart == 0) return true;
    const LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

OpenedFile OpenFileForLog(const std::string& path, LogMode mode) {
    const std::wstring wide = Wide(path);
    OpenedFile opened;
    // CREATE_NEW tells a file made now from one that was there, and with
    // DELETE it can be taken back through the handle. CREATE_NEW never
    // follows a link: a name that exists in any form is opened below.
    opened.file.Reset(CreateFileW(wide.c_str(), kAccess | DELETE, kShare, nullptr, CREATE_NEW, kFlags, nullptr));
    const bool created = static_cast<bool>(opened.file);
    if (!created) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            opened.error = error;
            return opened;
        }
        opened.file.Reset(CreateFileW(wide.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr));
        if (!opened.file) {
            opened.error = GetLastError();
            return opened;
        }
    }
    Verdict verdict = Check(opened.file.Get(), wide);
    if (verdict.refusal == OpenRefusal::None && mode == LogMode::Replace && !Empty(opened.file.Get()))
        verdict = Failed();
    opened.refusal = verdict.refusal;
    opened.error = verdict.error;
    if (!opened.Ok()) {
        if (created) {
            // By the handle: the name may lead elsewhere by now.
            FILE_DISPOSITION_INFO gone{TRUE};
            SetFileInformationByHandle(opened.file.Get(), FileDispositionInfo, &gone, sizeof gone);
        }
        opened.file.Reset();
    }
    return opened;
}

std::string FullPath(const std::string& path) { return Utf8(FullPathW(Wide(path))); }

const char* Describe(OpenRefusal refusal) {
    switch (refusal) {
    case OpenRefusal::None: return "opened";
    case OpenRefusal::ReparsePoint: return "the name is a link (a reparse point)";
    case OpenRefusal::ManyNames: return "the file has more than one name (a hard link)";
    case OpenRefusal::Elsewhere: return "the name leads to a file elsewhere (a link on the way)";
    case OpenRefusal::WindowsError: return "Windows refused it";
    }
    return "refused";
}

}  // namespace framework::fs
