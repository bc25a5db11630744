/*
 * Turns the registry XML into owned id and path pairs and answers lookups over plain pointers to
 * them. ParseImageRegistry fills the owning vector; a caller lists its entries as ImageEntries,
 * finds one by id and reads a resource number or file path from its text.
 */
#include "ImageRegistry.h"

#include <tinyxml.h>

#include "AttributeForms.h"

namespace skin {

bool ParseImageRegistry(const char* data, size_t size, std::vector<std::unique_ptr<ImageEntry>>& out) {
    // Destroys the earlier entries even when parsing then fails, so pointers to them must be gone
    // by now.
    out.clear();
    const std::string text = NormalizeLineEnds(data, size);
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc.Error()) return false;
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root) return false;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        auto entry = std::make_unique<ImageEntry>();
        if (const char* id = e->Attribute("id")) entry->id = id;
        if (const char* path = e->Attribute("path")) entry->path = path;
        out.push_back(std::move(entry));
    }
    return true;
}

const ImageEntry* FindImageEntry(const ImageEntries& entries, const std::string& id) {
    for (const ImageEntry* e : entries) {
        if (e->id == id) return e;
    }
    return nullptr;
}

// Searches from the back: of two entries with one id the later wins, where FindImageEntry gives
// the earlier.
const ImageEntry* FindLastImageEntry(const ImageEntries& entries, const std::string& id) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if ((*it)->id == id) return *it;
    }
    return nullptr;
}

int ResourceNumber(const std::string& path) {
    int n = 0;
    for (char c : path) {
        if (c < '0' || c > '9') break;
        // 99999999 can still grow to 999999999, which fits an int; digits after that are skipped.
        if (n < 100000000) n = n * 10 + (c - '0');
    }
    return n;
}

std::string ExecutableRelativePath(const std::string& folder, const std::string& path) {
    if (path.empty()) return {};
    std::string tail = path.substr(1);
    for (char& c : tail) {
        if (c == '/') c = '\\';
    }
    return folder + tail;
}

}  // namespace skin
