#include "InstallPath.h"

#include <cstring>

namespace install {

void CutTrailingBackslash(std::string& dir) {
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
}

void CutTrailingBackslash(char* dir) {
    const size_t n = std::strlen(dir);
    if (n > 0 && dir[n - 1] == '\\') dir[n - 1] = '\0';
}

bool JoinPath(std::string& out, const std::string& base, const std::string& tail,
              size_t maxChars) {
    if (base.size() + tail.size() > maxChars) return false;
    out = base + tail;
    return true;
}

bool IsSafeListPath(const std::string& src) {
    if (src.size() < 2 || src[0] != '\\') return false;
    if (src.find_first_of(":/") != std::string::npos) return false;
    if (src.find('\0') != std::string::npos) return false;
    size_t start = 1;
    for (;;) {
        const size_t end = src.find('\\', start);
        const std::string segment = src.substr(start, end == std::string::npos ? end : end - start);
        // Windows drops trailing dots and spaces, so "..." and ". " walk up too.
        if (segment.empty() || segment.find_first_not_of(". ") == std::string::npos) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace install
