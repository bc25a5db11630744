#include "CanonicalPath.h"

#include <windows.h>

namespace install {
namespace {

// The long form of the longest part of path that exists; the rest as it is.
std::string LongForm(const std::string& path) {
    std::string head = path, tail;
    for (;;) {
        char buffer[MAX_PATH] = {};
        const DWORD length = GetLongPathNameA(head.c_str(), buffer, sizeof buffer);
        if (length > 0 && length < sizeof buffer) return buffer + tail;
        const std::string parent = FolderOf(head);
        // "X:" is the root's folder: the root is as normalised already.
        if (parent.size() <= 2) return path;
        tail = head.substr(parent.size()) + tail;
        head = parent;
    }
}

}  // namespace

NormalPath CanonicalDirectory(const std::string& text) {
    NormalPath result = NormalizeDirectory(text);
    if (!result.Ok()) return result;
    // Windows may hand back a trailing separator or a lower-case drive.
    NormalPath longForm = NormalizeDirectory(LongForm(result.path));
    return longForm.Ok() ? longForm : result;
}

}  // namespace install
