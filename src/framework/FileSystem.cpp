/*
 * Creates, moves, copies, deletes and compares files and folders while watching that a name does
 * not lead elsewhere through a link. The central step is OpenName, which opens the name itself and
 * has ReachedByName compare the path Windows reached with the path asked for; deleting and
 * renaming a file then work through that checked handle, not through the name again. Outcomes
 * travel as a Result with a Fault and a Windows error, and functions that return a handle give an
 * empty one on failure and fill the caller's Result. MoveFile falls back to CopyThenDelete between
 * volumes, which calls MoveFile in turn to name the finished copy.
 */
#include "FileSystem.h"

#include <cstring>
#include <vector>

#include "Security.h"
#include "Text.h"

namespace framework::fs {
namespace {

// The name itself, never what it leads to; folders open too.
constexpr DWORD kNameFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// Sharing everything lets a name be opened for a check or a deletion while another program has the
// file open for reading, writing or deleting.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring WithoutTrailingSeparator(std::wstring path) {
    // "C:\" keeps its separator: it is the root's name.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// "\\?\C:\x" -> "C:\x", "\\?\UNC\host\share" -> "\\host\share".
std::wstring WithoutVerbatimPrefix(const std::wstring& path) {
    // The longer prefix is tested first because it begins with the shorter one: otherwise
    // "\\?\UNC\host\share" would come out as "UNC\host\share".
    static const std::wstring kUnc = L"\\\\?\\UNC\\", kPlain = L"\\\\?\\";
    if (path.compare(0, kUnc.size(), kUnc) == 0) return L"\\\\" + path.substr(kUnc.size());
    if (path.compare(0, kPlain.size(), kPlain) == 0) return path.substr(kPlain.size());
    return path;
}

// Ordinal and without regard to case, so the answer does not change with the user's locale. The
// sizes are passed along, so no terminator is searched for.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) return WithoutVerbatimPrefix(std::wstring(path.data(), length));
        // A length that does not fit is the size needed. The call is repeated in a loop, not just
        // once, because the file may be renamed to a longer path in between.
        path.resize(length + 1);
    }
}

std::wstring LongForm(const std::wstring& path) {
    // This first call counts the terminator, the second does not: for "C:\Program Files" they give
    // 17 and 16. A second result that is not smaller means that the path grew between the calls,
    // and the form is given up as empty.
    const DWORD length = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (length == 0) return {};
    std::wstring form(length, L'\0');
    const DWORD written = GetLongPathNameW(path.c_str(), form.data(), length);
    if (written == 0 || written >= length) return {};
    form.resize(written);
    return form;
}

}  // namespace

// The path asked for must be absolute: a relative one matches neither comparison and is reported
// as a link. If C:\link leads to D:\data, asking for "C:\link\a.txt" ends at "D:\data\a.txt",
// which gives Fault::Link.
Result ReachedByName(HANDLE file, const std::wstring& asked) {
    const std::wstring final = FinalPath(file);
    if (final.empty()) return Result::Fail(Fault::Failed, GetLastError());
    if (SameName(final, asked)) return {};
    // A short (8.3) name asked for is the same file under its long name.
    const std::wstring longForm = LongForm(asked);
    // This comparison also accepts a folder asked for with a trailing separator, which the final
    // path does not have.
    if (!longForm.empty() && SameName(final, WithoutTrailingSeparator(longForm))) return {};
    return Result::Fail(Fault::Link, ERROR_CANT_ACCESS_FILE);
}

namespace {

// Opens the name itself and checks it: not a link, not reached through one.
UniqueFile OpenName(const std::wstring& path, DWORD access, DWORD share, Result& result, bool allowLink = false) {
    // The reparse flag covers the last part of the path only. Links in the folders before it are
    // still followed, and the ReachedByName call below finds those.
    UniqueFile file(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, kNameFlags, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        result = Result::Fail(missing ? Fault::Missing : Fault::Failed, error);
        return {};
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file.Get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        result = Result::Fail(Fault::Failed, GetLastError());
        return {};
    }
    // allowLink admits a link as the last part of the path, for callers that move or delete the
    // link itself. A link further up is refused either way.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !allowLink) {
        result = Result::Fail(Fault::Link, ERROR_CANT_ACCESS_FILE);
        return {};
    }
    result = ReachedByName(file.Get(), path);
    if (!result.Ok()) return {};
    return file;
}

// The folder a new name goes in must be reached by its own name: made
// through a link, the new file or folder would land where it leads.
Result CheckParent(const std::string& path) {
    // For "C:\a\b\" the trailing separator goes first, then the last part, which leaves "C:\a" to
    // be checked. Without the first step the folder itself would be taken for its own parent.
    std::string parent = path;
    while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
    const size_t slash = parent.find_last_of("\\/");
    // A bare name such as "a.txt" has no folder to check and is refused.
    if (slash == std::string::npos) return Result::Fail(Fault::Failed, ERROR_INVALID_NAME);
    parent.resize(slash);
    if (parent.size() <= 2) return {};  // "X:", the drive's root
    const Result checked = CheckFolderName(parent);
    // A missing parent gets one error code whichever step of CheckFolderName noticed it.
    return checked.fault == Fault::Missing ? Result::Fail(Fault::Missing, ERROR_PATH_NOT_FOUND) : checked;
}

// The handle must have been opened with DELETE, and the file must not be read-only, or Windows
// refuses. The name disappears when the handles to the file are closed, not at this call.
Result Disposed(HANDLE file) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose))
        return Result::Fail(Fault::Failed, GetLastError());
    return {};
}

}  // namespace

const char* FaultText(Fault fault) {
    switch (fault) {
    case Fault::None: return "done";
    case Fault::Missing: return "not there";
    case Fault::Link: return "a link (junction, symbolic link or mount point) or reached through one";
    case Fault::ManyNames: return "a file with more than one name";
    case Fault::WrongKind: return "a folder where a file is meant, or a file where a folder is";
    case Fault::Exists: return "the name is taken";
    case Fault::Failed: return "refused by Windows";
    }
    // Reached only by a value that is none of the enumerators above.
    return "refused";
}

Node Look(const std::string& path) {
    // The attributes of the name: a link shows as a reparse point. A
    // trailing separator would ask for what a folder link leads to.
    const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparator(Wide(path)).c_str());
    // A failure of any kind counts as a name that does not exist; the callers turn that into
    // Fault::Missing.
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    return {true, attributes};
}

Result CheckFolderName(const std::string& path) {
    const std::wstring name = WithoutTrailingSeparator(Wide(path));
    const Node node = Look(path);
    if (!node.exists) return Result::Fail(Fault::Missing, ERROR_PATH_NOT_FOUND);
    // A link to a folder also carries the folder attribute, so the link test has to come before
    // the folder test.
    if (node.IsLink()) return Result::Fail(Fault::Link, ERROR_CANT_ACCESS_FILE);
    if (!node.IsFolder()) return Result::Fail(Fault::WrongKind, ERROR_DIRECTORY);
    Result result;
    // Look judged the last part of the path only; this open finds a link further up. The handle is
    // dropped at once, as only the result matters.
    OpenName(name, FILE_READ_ATTRIBUTES, kShareAll, result);
    return result;
}

Result CreateFolder(const std::string& path, const char* sddl) {
    SecurityAttributes rights(sddl);
    // Rights that could not be built stop the call here, before a folder exists.
    if (sddl && !rights.Valid()) return Result::Fail(Fault::Failed, GetLastError());
    // CreateDirectoryW makes the last part of the path only, so the parent has to exist already; a
    // missing one is reported as Fault::Missing.
    if (const Result parent = CheckParent(path); !parent.Ok()) return parent;
    // CreateDirectory fails on any name that exists, a link included: never
    // made through one.
    if (CreateDirectoryW(Wide(path).c_str(), rights.Get())) return {};
    const DWORD error = GetLastError();
    return Result::Fail(error == ERROR_ALREADY_EXISTS ? Fault::Exists : Fault::Failed, error);
}

Result DeleteFile(const std::string& path, bool keepReadOnly) {
    const std::wstring name = Wide(path);
    const Node node = Look(path);
    if (!node.exists) return Result::Fail(Fault::Missing, GetLastError());
    // Links to folders and junctions have the folder attribute too and are refused here;
    // RemoveFolder takes those.
    if (node.IsFolder()) return Result::Fail(Fault::WrongKind, ERROR_ACCESS_DENIED);
    Result result;
    UniqueFile file = OpenName(name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, result,
                               /*allowLink=*/true);
    if (!file) return result;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        if (keepReadOnly) return Result::Fail(Fault::Failed, ERROR_ACCESS_DENIED);
        // Windows does not delete a read-only file, so the flag goes first, through the same
        // handle. An attribute value of zero would mean "leave unchanged": a file with read-only
        // (0x1) as its only attribute gets FILE_ATTRIBUTE_NORMAL instead, or it would stay
        // read-only.
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic);
    }
    // Through the handle of the name itself: a file link goes as the link.
    return Disposed(file.Get());
}

Result RemoveFolder(const std::string& path) {
    const std::wstring name = WithoutTrailingSeparator(Wide(path));
    const Node node = Look(path);
    if (!node.exists) return Result::Fail(Fault::Missing, GetLastError());
    if (!node.IsFolder()) return Result::Fail(Fault::WrongKind, ERROR_DIRECTORY);
    Result result;
    UniqueFile folder = OpenName(name, FILE_READ_ATTRIBUTES, kShareAll, result, /*allowLink=*/true);
    // A link that the handle cannot show as one (it was followed): to remove
    // it would remove what it leads to.
    if (!folder) return result;
    // Closed before the removal by name: with this handle still open the folder's name could
    // linger after RemoveDirectoryW has succeeded.
    folder.Reset();
    // RemoveDirectory removes a junction or a folder link itself, whatever
    // it leads to, and a real folder only when empty.
    if (!RemoveDirectoryW(name.c_str())) return Result::Fail(Fault::Failed, GetLastError());
    return {};
}

namespace {

// A move to another volume: the bytes are read through the checked handle
// of the name and written to a new file, then the name goes through that
// same handle. Attributes beyond read-only, hidden and system stay behind.
Result CopyThenDelete(HANDLE source, const std::string& to) {
    // The source handle needs read, DELETE and attribute write access. The attributes and times
    // are read before anything is written, so a failure here leaves nothing to take back.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(source, FileBasicInfo, &basic, sizeof basic))
        return Result::Fail(Fault::Failed, GetLastError());
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    Result result;
    // The copy takes the name only when whole: a kill halfway leaves no
    // second name with other bytes (which an undo could never take away).
    if (Look(to).exists) return Result::Fail(Fault::Exists, ERROR_FILE_EXISTS);
    const std::string partial = to + ".part";
    // A partial copy left by an interrupted move is cleared away, since CreateNewFile fails on a
    // name that exists. Not finding one is the normal case.
    if (const Result stale = DeleteFile(partial); !stale.Ok() && stale.fault != Fault::Missing) return stale;
    // A share mode of 0 keeps others from opening the copy while it is incomplete.
    UniqueFile target = CreateNewFile(partial, 0, FILE_ATTRIBUTE_NORMAL, result);
    if (!target) return result;
    std::vector<unsigned char> buffer(64 * 1024);
    LARGE_INTEGER start{};
    bool copied = SetFilePointerEx(source, start, nullptr, FILE_BEGIN) != FALSE;
    // A successful read of 0 bytes is the end of the file and leaves copied true. A file of
    // 100,000 bytes takes reads of 65,536, 34,464 and 0. A write of fewer bytes than were read
    // counts as a failure.
    for (DWORD got = 0; copied;) {
        copied = ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != FALSE;
        if (!copied || got == 0) break;
        DWORD written = 0;
        copied = WriteFile(target.Get(), buffer.data(), got, &written, nullptr) && written == got;
    }
    FILE_BASIC_INFO made{};
    // Times left at zero are not changed by the call, so the last write time is the only one
    // carried over.
    made.LastWriteTime = basic.LastWriteTime;
    // Read-only with archive (0x21) becomes read-only (0x1). With none of the three set,
    // FILE_ATTRIBUTE_NORMAL is used.
    made.FileAttributes = (basic.FileAttributes & kKept) ? basic.FileAttributes & kKept : FILE_ATTRIBUTE_NORMAL;
    if (!copied || !SetFileInformationByHandle(target.Get(), FileBasicInfo, &made, sizeof made)) {
        // The error is kept before Disposed can overwrite it. The incomplete copy is removed
        // through its own handle, which CreateNewFile opened with DELETE.
        const DWORD error = GetLastError();
        Disposed(target.Get());
        return Result::Fail(Fault::Failed, error);
    }
    // Close reports late write errors; only then may the copy take its name
    // (never over another), and the original go.
    if (!CloseHandle(target.Release())) {
        const DWORD error = GetLastError();
        DeleteFile(partial);
        return Result::Fail(Fault::Failed, error);
    }
    // The partial name lies in the same folder as the final one, so this is a plain rename within
    // a volume and does not come back to this function.
    if (const Result named = MoveFile(partial, to); !named.Ok()) {
        DeleteFile(partial);
        return named;
    }
    // The original is first changed here, when the copy already has its name; a failure in any
    // earlier step leaves the original as it was.
    if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(source, FileBasicInfo, &basic, sizeof basic);
    }
    const Result gone = Disposed(source);
    // If the original cannot be deleted, the copy is withdrawn, so that a failed move does not
    // leave the file under both names.
    if (!gone.Ok()) DeleteFile(to);
    return gone;
}

}  // namespace

// Moves a file, or a link as itself, to a name that must still be free; folders are refused. On
// one volume this is a rename, between volumes a copy followed by a deletion.
Result MoveFile(const std::string& from, const std::string& to) {
    const Node node = Look(from);
    if (!node.exists) return Result::Fail(Fault::Missing, GetLastError());
    if (node.IsFolder()) return Result::Fail(Fault::WrongKind, ERROR_ACCESS_DENIED);
    const std::wstring target = Wide(to);
    // The new name's folder must be reached by its name too.
    const size_t slash = target.find_last_of(L'\\');
    // The target must be a full path written with backslashes, as the search looks for no other
    // separator.
    if (slash == std::wstring::npos) return Result::Fail(Fault::Failed, ERROR_INVALID_NAME);
    Result result;
    {
        // The separator is kept in the cut so that "C:\x" gives the root "C:\" and not "C:", which
        // means the drive's current folder. For "C:\a\x" the helper then shortens "C:\a\" to
        // "C:\a".
        UniqueFile folder = OpenName(WithoutTrailingSeparator(target.substr(0, slash + 1)), FILE_READ_ATTRIBUTES,
                                     kShareAll, result);
        if (!folder) return result;
    }
    UniqueFile file = OpenName(Wide(from), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, result,
                               /*allowLink=*/true);
    if (!file) return result;
    // Renamed through the handle of the name itself; never over another.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    // The structure ends in an array of one character, so the buffer has the name's bytes added to
    // its size. The vector starts zeroed, which leaves a terminator after the name.
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    // Counted in bytes without the terminator: "C:\a.txt" has 8 characters and gives 16.
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    target.copy(rename->FileName, target.size());
    if (!SetFileInformationByHandle(file.Get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SAME_DEVICE) {
            // A link is never copied: only a file's own bytes are.
            FILE_ATTRIBUTE_TAG_INFO tag{};
            if (!GetFileInformationByHandleEx(file.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
                (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                return Result::Fail(Fault::Link, error);
            // The first handle has DELETE access, and the next open shares reading only; with the
            // first still open it would fail with a sharing violation.
            file.Reset();
            // Sharing only reading keeps others from changing, renaming or deleting the file while
            // it is copied. Links are not allowed in this open, so one that took the name
            // meanwhile is refused.
            UniqueFile reading = OpenName(Wide(from), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ, result);
            if (!reading) return result;
            return CopyThenDelete(reading.Get(), to);
        }
        const bool taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        return Result::Fail(taken ? Fault::Exists : Fault::Failed, error);
    }
    return {};
}

Result CopyToNewFile(const std::string& from, const std::string& to) {
    if (const Result parent = CheckParent(to); !parent.Ok()) return parent;
    // TRUE makes CopyFileW fail on a name that exists, which is reported as Fault::Exists; nothing
    // is overwritten.
    if (CopyFileW(Wide(from).c_str(), Wide(to).c_str(), TRUE)) return {};
    const DWORD error = GetLastError();
    return Result::Fail(error == ERROR_FILE_EXISTS ? Fault::Exists : Fault::Failed, error);
}

Result DeleteAtNextStart(const std::string& path) {
    // A null target asks for deletion. Success means that the request was recorded; the file stays
    // in place until the restart.
    if (MoveFileExW(Wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return {};
    return Result::Fail(Fault::Failed, GetLastError());
}

UniqueFile CreateNewFile(const std::string& path, DWORD share, DWORD flags, Result& result) {
    const std::wstring name = Wide(path);
    result = CheckParent(path);
    if (!result.Ok()) return {};
    // CREATE_NEW fails on any name that exists, a dangling link included.
    UniqueFile file(CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, share, nullptr, CREATE_NEW, flags, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // A name already taken gets its own fault, so that a caller can tell it from a refusal by
        // Windows.
        result = Result::Fail(error == ERROR_FILE_EXISTS ? Fault::Exists : Fault::Failed, error);
        return {};
    }
    // Made in a folder reached through a link: not ours to write.
    result = ReachedByName(file.Get(), name);
    if (!result.Ok()) {
        // The new file is still empty and is removed through its handle, as the name has just
        // proved to lead elsewhere.
        Disposed(file.Get());
        return {};
    }
    return file;
}

UniqueFile OpenExistingFile(const std::string& path, DWORD access, DWORD share, bool singleName, Result& result) {
    UniqueFile file = OpenName(Wide(path), access, share, result);
    if (!file) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) {
        result = Result::Fail(Fault::Failed, GetLastError());
        return {};
    }
    // OpenName opens folders as well because of its backup flag, so they have to be turned away
    // here.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        result = Result::Fail(Fault::WrongKind, ERROR_ACCESS_DENIED);
        return {};
    }
    // With a second hard link, a write through this name would also change the file seen under the
    // other one.
    if (singleName && info.nNumberOfLinks > 1) {
        result = Result::Fail(Fault::ManyNames, ERROR_ACCESS_DENIED);
        return {};
    }
    return file;
}

UniqueFile OpenFolder(const std::string& path, Result& result) {
    const Node node = Look(path);
    if (!node.exists) {
        result = Result::Fail(Fault::Missing, ERROR_PATH_NOT_FOUND);
        return {};
    }
    if (node.IsLink()) {
        result = Result::Fail(Fault::Link, ERROR_CANT_ACCESS_FILE);
        return {};
    }
    if (!node.IsFolder()) {
        result = Result::Fail(Fault::WrongKind, ERROR_DIRECTORY);
        return {};
    }
    // READ_CONTROL lets the caller read the folder's security descriptor. Delete sharing is left
    // out, so the folder cannot be renamed or removed while the handle is open.
    return OpenName(WithoutTrailingSeparator(Wide(path)), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, result);
}

bool IdentityOf(HANDLE handle, Identity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    // The cast comes before the shift, since a DWORD cannot be shifted by 32 bits. High 1 and low
    // 2 give 0x0000000100000002.
    identity.file = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// True only when both files could be read to the end and match; a file that is missing, is a link
// or fails to read gives false, just like different bytes. Sharing only reading keeps both
// unchanged during the comparison.
bool SameBytes(const std::string& a, const std::string& b) {
    Result result;
    UniqueFile first = OpenExistingFile(a, GENERIC_READ, FILE_SHARE_READ, /*singleName=*/false, result);
    UniqueFile second = OpenExistingFile(b, GENERIC_READ, FILE_SHARE_READ, /*singleName=*/false, result);
    LARGE_INTEGER sizeA{}, sizeB{};
    if (!first || !second || !GetFileSizeEx(first.Get(), &sizeA) || !GetFileSizeEx(second.Get(), &sizeB) ||
        sizeA.QuadPart != sizeB.QuadPart)
        return false;
    std::vector<char> bufferA(64 * 1024), bufferB(64 * 1024);
    for (;;) {
        DWORD gotA = 0, gotB = 0;
        if (!ReadFile(first.Get(), bufferA.data(), static_cast<DWORD>(bufferA.size()), &gotA, nullptr) ||
            !ReadFile(second.Get(), bufferB.data(), static_cast<DWORD>(bufferB.size()), &gotB, nullptr) ||
            gotA != gotB)
            return false;
        // Both files ended together without a difference; two empty files get here on the first
        // pass.
        if (gotA == 0) return true;
        if (std::memcmp(bufferA.data(), bufferB.data(), gotA) != 0) return false;
    }
}

Result FlushFile(const std::string& path) {
    Result result;
    // FlushFileBuffers needs a handle with write access, although nothing is written here.
    UniqueFile file = OpenName(Wide(path), GENERIC_WRITE, kShareAll, result);
    if (!file) return result;
    if (!FlushFileBuffers(file.Get())) return Result::Fail(Fault::Failed, GetLastError());
    return {};
}

std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    UniqueFind search(FindFirstFileW(Wide(folder + "\\*").c_str(), &found));
    // A folder that cannot be searched gives the same empty list as one without entries.
    if (!search) return entries;
    do {
        const std::wstring name = found.cFileName;
        // The attributes are those of the entry itself, so a link is listed as a link and not
        // followed.
        if (name != L"." && name != L"..") entries.push_back({Utf8(name), found.dwFileAttributes});
    } while (FindNextFileW(search.Get(), &found));
    return entries;
}

DriveKind DriveOf(const std::string& root) {
    DriveKind kind;
    const std::wstring name = Wide(root);
    DWORD flags = 0;
    // The root needs its trailing backslash, as in "C:\". A drive without a readable volume, such
    // as an empty disc drive, is not present but can still be asked for its type.
    kind.present = GetVolumeInformationW(name.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != FALSE;
    kind.fixed = GetDriveTypeW(name.c_str()) == DRIVE_FIXED;
    // The flags mean something only when the volume answered. Persistent access lists exist on
    // NTFS, for example, but not on FAT32.
    kind.keepsRights = kind.present && (flags & FILE_PERSISTENT_ACLS) != 0;
    return kind;
}

}  // namespace framework::fs
