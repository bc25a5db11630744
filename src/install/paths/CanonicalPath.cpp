#include "paths/CanonicalPath.h"

#include "Utf8Api.h"

namespace install {
namespace {

// The long form of the longest part of path that exists; the rest as it is.
std::string LongForm(const std::string& path) {
    std::string head = path, tail;
    for (;;) {
        const std::string found = framework::u8::GetLongPathName(head);
        if (!found.empty()) return found + tail;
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
