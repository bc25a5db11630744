#include "InstallPath.h"

#include <cstring>

namespace install {
namespace {

// Code page 936: 0x81..0xFE opens a two-byte character whose second byte
// may be 0x5C, a backslash to a byte-wise scan. Only whole characters count.
bool IsLeadByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// Offsets of the backslashes that are characters of their own.
template <typename Visit>
void ForEachBackslash(const char* text, size_t size, Visit visit) {
    for (size_t i = 0; i < size; ++i) {
        if (IsLeadByte(text[i]) && i + 1 < size)
            ++i;
        else if (text[i] == '\\')
            visit(i);
    }
}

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

void CutTrailingBackslash(std::string& dir) {
    if (!dir.empty() && LastBackslash(dir.data(), dir.size()) == dir.size() - 1) dir.pop_back();
}

void CutTrailingBackslash(char* dir) {
    const size_t n = std::strlen(dir);
    if (n > 0 && LastBackslash(dir, n) == n - 1) dir[n - 1] = '\0';
}

bool JoinPath(std::string& out, const std::string& base, const std::string& tail,
              size_t maxChars) {
    if (base.size() + tail.size() > maxChars) return false;
    out = base + tail;
    return true;
}

bool IsSafeListPath(const std::string& src) {
    if (src.size() < 2 || src[0] != '\\') return false;
    // No GBK trail byte is below 0x40, so ':' and '/' are always themselves.
    if (src.find_first_of(":/") != std::string::npos) return false;
    if (src.find('\0') != std::string::npos) return false;
    bool safe = true;
    size_t start = 1;
    auto segment = [&](size_t end) {
        const std::string part = src.substr(start, end - start);
        // Windows drops trailing dots and spaces, so "..." and ". " walk up too.
        if (part.empty() || part.find_first_not_of(". ") == std::string::npos) safe = false;
        start = end + 1;
    };
    ForEachBackslash(src.data() + 1, src.size() - 1, [&](size_t i) { segment(i + 1); });
    segment(src.size());
    return safe;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = LastBackslash(path.data(), path.size());
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace install
