// Path rules of the install run, kept free of Windows so they are tested
// natively too. Paths are UTF-8; lengths count UTF-16 units, as Windows does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace install {

// Every path the installer builds must fit a 260-byte buffer with its zero.
constexpr size_t kMaxPathChars = 259;
// The emptying walk works in 200-byte buffers.
constexpr size_t kMaxWalkChars = 199;
// Suffix of the name a file is decoded under before it takes its own name.
constexpr const char* kPartialSuffix = ".part";

// Offsets of the backslashes.
std::vector<size_t> BackslashOffsets(const std::string& path);
bool EndsWithBackslash(const std::string& path);

// Cuts one trailing backslash, in place.
void CutTrailingBackslash(std::string& dir);
void CutTrailingBackslash(char* dir);

// base + tail into out; false (out untouched) when the result would not fit
// maxChars characters.
bool JoinPath(std::string& out, const std::string& base, const std::string& tail,
              size_t maxChars = kMaxPathChars);

// Why a list path cannot be installed as it stands.
enum class ListPathFault {
    None,
    Escapes,        // not below the install directory: no leading '\', "..",
                    // a name of dots and blanks, an empty name, ':' or '/'
    BadCharacter,   // < > " | ? * or a control character in a name
    TrailingDot,    // a name ending in '.' or ' ' (Windows would drop it)
    DeviceName,     // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension
    TooLong,        // a name of more than kMaxNameChars UTF-16 units
};

// Windows' limit on one name.
constexpr size_t kMaxNameChars = 255;

// The rule every list path obeys, for the builder and the installer alike:
// it stays below the install directory and each of its names is one Windows
// creates as it is spelt. name, when given, receives the name at fault.
ListPathFault CheckListPath(const std::string& src, std::string* name = nullptr);
const char* ListPathFaultText(ListPathFault fault);

// CheckListPath finds nothing. Keeps a hostile or broken list from writing
// anywhere else, or from failing half-way on a name Windows refuses.
bool IsSafeListPath(const std::string& src);

// The folder part of a path: everything before its last backslash.
std::string FolderOf(const std::string& path);

// Why a text cannot name an install directory.
enum class DirectoryFault {
    None,
    NotAbsolute,   // no drive: relative, a share, or empty
    BadCharacter,  // < > " | ? * : or a control character in a name
    BadName,       // a name of dots and spaces only, other than . and ..
    TooLong,       // more than kMaxPathChars once normalised
};

struct NormalPath {
    std::string path;  // "X:", "X:" for a drive's root
    DirectoryFault fault = DirectoryFault::None;
    bool Ok() const { return fault == DirectoryFault::None; }
};

// The directory as Windows names it: '/' read as '\', "." and ".." resolved
// (never above the root), doubled separators and trailing ones dropped,
// trailing spaces and dots cut from every name (Windows drops them when it
// makes a folder), the drive letter in capitals. Code page 936 aware.
NormalPath NormalizeDirectory(const std::string& text);

// a and b name the same directory or file once normalised (names ignore
// ASCII case, as Windows' file names do).
bool SamePath(const std::string& a, const std::string& b);

// path lies strictly below folder (both normalised already).
bool IsBelow(const std::string& path, const std::string& folder);

}  // namespace install
