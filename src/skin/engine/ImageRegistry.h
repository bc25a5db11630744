// The image registry: symbolic image ids of the layout mapped to the path
// texts of the pictures (a PNG resource number, or a file path for bar
// buttons). Read from a memory buffer; no Windows here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace skin {

struct ImageEntry {
    std::string id;
    std::string path;
};

// Owned by the engine; page objects keep this list of references.
using ImageEntries = std::vector<const ImageEntry*>;

// Every child element of the root is an entry, whatever its name; a missing
// id or path is kept as an empty text. False when the buffer does not parse.
bool ParseImageRegistry(const char* data, size_t size, std::vector<std::unique_ptr<ImageEntry>>& out);

// Exact, case-sensitive comparisons.
const ImageEntry* FindImageEntry(const ImageEntries& entries, const std::string& id);
const ImageEntry* FindLastImageEntry(const ImageEntries& entries, const std::string& id);

// The leading decimal digits of a path: a resource number, 0 without digits.
int ResourceNumber(const std::string& path);

// "./icons/a.png" below folder F gives "F\icons\a.png": the first character
// dropped, forward slashes made backslashes. An empty path stays empty.
std::string ExecutableRelativePath(const std::string& folder, const std::string& path);

}  // namespace skin
