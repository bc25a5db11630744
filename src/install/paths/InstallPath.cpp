/*
 * Checks, normalises, joins and compares UTF-8 path text without touching the disk. A path from an
 * install list goes through CheckListPath, which refuses a bad one and says why. A directory goes
 * through NormalizeDirectory, which repairs what it can and fails on the rest. SamePath normalises
 * both of its arguments itself, but IsBelow compares the text as given, so its callers normalise
 * first. No state is kept between calls.
 */
#include "paths/InstallPath.h"

#include <cctype>
#include <cstring>

#include "Text.h"

namespace install {
namespace {

// Paths are UTF-8: every byte of a multi-byte character is 0x80 or above,
// so a backslash (or any ASCII) byte is always a character of its own.
template <typename Visit>
void ForEachBackslash(const char* text, size_t size, Visit visit) {
    for (size_t i = 0; i < size; ++i)
        if (text[i] == '\\') visit(i);
}

// ASCII letters ignore case, as in Windows' file names; other characters
// are compared as they are.
bool EqualNoCase(const std::string& a, const std::string& b) {
    // Equal lengths let the loop index b by a's positions. The casts matter because tolower is
    // undefined for the negative values a plain char can give bytes from 0x80 up.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Gives npos when there is no backslash. For a size of 0, size - 1 wraps round to that same value,
// so a caller comparing the result with size - 1 must rule out empty text first.
size_t LastBackslash(const char* text, size_t size) {
    size_t last = std::string::npos;
    ForEachBackslash(text, size, [&](size_t i) { last = i; });
    return last;
}

}  // namespace

std::vector<size_t> BackslashOffsets(const std::string& path) {
    std::vector<size_t> offsets;
    ForEachBackslash(path.data(), path.size(), [&](size_t i) { offsets.push_back(i); });
    return offsets;
}

bool EndsWithBackslash(const std::string& path) {
    return !path.empty() && LastBackslash(path.data(), path.size()) == path.size() - 1;
}

// "C:\" becomes "C:", which Windows reads as the drive's current directory and not its root, so a
// root needs its backslash back before it is used alone.
void CutTrailingBackslash(std::string& dir) {
    if (!dir.empty() && LastBackslash(dir.data(), dir.size()) == dir.size() - 1) dir.pop_back();
}

void CutTrailingBackslash(char* dir) {
    const size_t n = std::strlen(dir);
    if (n > 0 && LastBackslash(dir, n) == n - 1) dir[n - 1] = '\0';
}

bool JoinPath(std::string& out, const std::string& base, const std::string& tail,
              size_t maxChars) {
    // A result of exactly maxChars still passes. The sum is built before it is assigned, so out
    // may be the same string as base or tail.
    if (framework::Utf16Length(base) + framework::Utf16Length(tail) > maxChars) return false;
    out = base + tail;
    return true;
}

namespace {

// A device name answers whatever folder it is in and whatever extension
// follows it ("nul.txt" is NUL too).
bool IsDeviceName(const std::string& name) {
    // The cut is at the first dot, not the last, and blanks before it go too: "nul .tar.gz" comes
    // down to "nul".
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    // The length test keeps "COM10" and "COMMON" ordinary names, and the digit range does the same
    // for "COM0".
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// name must not be empty, as back() is undefined then; CheckListPath turns empty names away before
// it calls this. The first fault found is returned, so "a?." is a bad character and not a trailing
// dot.
ListPathFault CheckName(const std::string& name) {
    if (name.find_first_of("<>\"|?*") != std::string::npos) return ListPathFault::BadCharacter;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return ListPathFault::BadCharacter;
    if (name.back() == '.' || name.back() == ' ') return ListPathFault::TrailingDot;
    if (IsDeviceName(name)) return ListPathFault::DeviceName;
    if (framework::Utf16Length(name) > kMaxNameChars) return ListPathFault::TooLong;
    return ListPathFault::None;
}

}  // namespace

ListPathFault CheckListPath(const std::string& src, std::string* name) {
    // A zero byte is refused because a C string would end there, and the name checked would not be
    // the name opened. A fault found here leaves name untouched, since no single part has been
    // picked out yet.
    if (src.size() < 2 || src[0] != '\\' || src.find_first_of(":/") != std::string::npos ||
        src.find('\0') != std::string::npos)
        return ListPathFault::Escapes;
    // Escapes are looked for in every name first: they are the worse fault.
    std::vector<std::string> names;
    // Splitting starts behind the leading backslash. A doubled or trailing one yields an empty
    // part: "\a\" gives "a" and "", and the second is refused below.
    size_t start = 1;
    for (size_t end; (end = src.find('\\', start)) != std::string::npos; start = end + 1)
        names.push_back(src.substr(start, end - start));
    names.push_back(src.substr(start));
    for (const std::string& part : names) {
        // Windows drops trailing dots and spaces, so "..." and ". " walk up too.
        if (part.empty() || part.find_first_not_of(". ") == std::string::npos) {
            if (name) *name = part;
            return ListPathFault::Escapes;
        }
    }
    for (const std::string& part : names) {
        const ListPathFault fault = CheckName(part);
        if (fault != ListPathFault::None) {
            if (name) *name = part;
            return fault;
        }
    }
    return ListPathFault::None;
}

const char* ListPathFaultText(ListPathFault fault) {
    switch (fault) {
        case ListPathFault::None: return "";
        case ListPathFault::Escapes:
            return "escapes the install directory (it must begin with '\\' and hold no '..', drive, ':' or empty part)";
        case ListPathFault::BadCharacter:
            return "has a character Windows does not allow in a name (< > \" / \\ | ? * : or a control character)";
        case ListPathFault::TrailingDot:
            return "has a name ending in a dot or a blank, which Windows drops";
        case ListPathFault::DeviceName:
            return "has a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9), which Windows does not allow as a file";
        case ListPathFault::TooLong: return "has a name longer than 255 characters";
    }
    return "";
}

bool IsSafeListPath(const std::string& src) {
    return CheckListPath(src) == ListPathFault::None;
}

NormalPath NormalizeDirectory(const std::string& text) {
    NormalPath result;
    std::string path = text;
    for (char& c : path)
        if (c == '/') c = '\\';
    // "C:" alone counts as the root, but "C:a" is refused: it is relative to the drive's current
    // directory.
    const bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path.size() == 2 || path[2] == '\\');
    if (!drive) {
        result.fault = DirectoryFault::NotAbsolute;
        return result;
    }
    std::vector<std::string> names;
    size_t start = 3;
    bool bad = false;
    // Handles the part from start up to end, then moves start past the separator. "C:\a\..\b. \"
    // comes in as "a", "..", "b. " and "", which leaves just "b" in names.
    auto name = [&](size_t end) {
        if (start > path.size()) return;
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") return;
        if (part == "..") {
            if (!names.empty()) names.pop_back();
            return;
        }
        // bad stays set even when a later ".." would remove this name, so "C:\a?\.." fails as
        // well.
        for (const char c : part) {
            if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>\"|?*:", c)) {
                result.fault = DirectoryFault::BadCharacter;
                bad = true;
            }
        }
        const size_t keep = part.find_last_not_of(". ");
        if (keep == std::string::npos) {
            if (!bad) result.fault = DirectoryFault::BadName;
            bad = true;
            return;
        }
        names.push_back(part.substr(0, keep + 1));
    };
    if (path.size() > 3) {
        // The offsets count from the fourth byte, hence i + 3. No backslash follows the last name,
        // so the extra call takes it.
        ForEachBackslash(path.data() + 3, path.size() - 3, [&](size_t i) { name(i + 3); });
        name(path.size());
    }
    if (bad) return result;
    // The root keeps its backslash and other paths end without one: "c:" gives "C:\", "c:/a/"
    // gives "C:\a".
    result.path = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":\\";
    for (size_t i = 0; i < names.size(); ++i) result.path += (i ? "\\" : "") + names[i];
    if (framework::Utf16Length(result.path) > kMaxPathChars) {
        result.fault = DirectoryFault::TooLong;
        result.path.clear();
    }
    return result;
}

// Two texts that cannot be normalised are not the same path, even when they are identical.
bool SamePath(const std::string& a, const std::string& b) {
    const NormalPath x = NormalizeDirectory(a), y = NormalizeDirectory(b);
    return x.Ok() && y.Ok() && EqualNoCase(x.path, y.path);
}

bool IsBelow(const std::string& path, const std::string& folder) {
    // A folder is not below itself. The length test also keeps path[folder.size()] in range; that
    // byte tells "C:\a\b", which is below "C:\a", from "C:\ab", which is not.
    if (folder.empty() || path.size() <= folder.size()) return false;
    // Equal bytes up to here end on a whole character in both, so the next
    // byte, if a backslash, is one of its own.
    return EqualNoCase(path.substr(0, folder.size()), folder) &&
           (EndsWithBackslash(folder) || path[folder.size()] == '\\');
}

// "C:\a" and "C:\" both give "C:", without the root's backslash, and "C:" gives an empty string. A
// loop that climbs with this needs its own stop there.
std::string FolderOf(const std::string& path) {
    const size_t slash = LastBackslash(path.data(), path.size());
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace install
