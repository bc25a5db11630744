#include "InstallManifest.h"

#include <set>
#include <sstream>
#include <utility>

#include "InstallPath.h"
#include "ResourceIds.h"
#include "Text.h"

namespace packer {
namespace {

constexpr uint16_t kListId = IDR_INSTALL_LIST;
constexpr uint16_t kChecksumsId = IDR_PAYLOAD_CHECKSUMS;
constexpr uint16_t kReleaseId = IDR_RELEASE_SETTINGS;

bool Fail(std::string& error, int line, const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
}

bool ParseId(const std::string& text, uint16_t& id) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > 0xFFFF) return false;
    id = static_cast<uint16_t>(value);
    return true;
}

// A resource type name windres and FindResource agree on.
bool IsTypeName(const std::string& type) {
    if (type.empty() || !std::isalpha(static_cast<unsigned char>(type[0]))) return false;
    for (char c : type)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string XmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

bool ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries, std::string& error) {
    entries.clear();
    std::set<std::string> folders, paths;  // upper-cased: names ignore case
    std::set<std::pair<std::string, uint16_t>> resources = {
        {"XML", kListId}, {"SUMS", kChecksumsId}, {"RELEASE", kReleaseId}};
    std::set<uint16_t> ids;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string kind, extra;
        ManifestEntry e;
        e.line = number;
        if (!(words >> kind)) continue;
        if (kind == "folder") {
            e.isFolder = true;
            if (!(words >> e.src) || (words >> extra)) return Fail(error, number, "expected: folder PATH");
        } else if (kind == "file") {
            std::string id;
            if (!(words >> e.src >> e.type) || ((words >> id) && (words >> extra)))
                return Fail(error, number, "expected: file PATH TYPE [ID]");
            if (!IsTypeName(e.type)) return Fail(error, number, "bad resource type '" + e.type + "'");
            if (!id.empty()) {
                if (!ParseId(id, e.id)) return Fail(error, number, "bad resource id '" + id + "' (1..65535)");
                // The checksum table knows a payload by its number alone.
                if (!ids.insert(e.id).second)
                    return Fail(error, number, "resource id " + id + " is taken");
                if (!resources.insert({Upper(e.type), e.id}).second)
                    return Fail(error, number, "resource " + e.type + " " + id + " is taken");
            }
        } else {
            return Fail(error, number, "unknown entry '" + kind + "'");
        }
        if (!install::IsSafeListPath(e.src))
            return Fail(error, number,
                        "'" + e.src + "' escapes the install directory (it must begin with '\\' and "
                        "hold no '..', drive, ':' or empty part)");
        // The install list stores names as GBK: one it cannot hold would
        // reach the machine as another name.
        if (!framework::GbkFromUtf8Exactly(e.src))
            return Fail(error, number, "'" + e.src + "' has a character that GBK lacks (or is not UTF-8)");
        const std::string parent = Upper(install::FolderOf(e.src));
        if (!parent.empty() && !folders.count(parent))
            return Fail(error, number, "'" + e.src + "' is in a folder not listed before it");
        if (!paths.insert(Upper(e.src)).second) return Fail(error, number, "'" + e.src + "' is listed twice");
        if (e.isFolder) folders.insert(Upper(e.src));
        entries.push_back(std::move(e));
    }
    // Files given no id take the free ones from kFirstAssignedId up, in order.
    uint16_t next = kFirstAssignedId;
    for (ManifestEntry& e : entries) {
        if (e.isFolder || e.id != 0) continue;
        while (ids.count(next) || resources.count({Upper(e.type), next})) {
            if (next == 0xFFFF) return Fail(error, e.line, "no resource id left for '" + e.src + "'");
            ++next;
        }
        e.id = next;
        ids.insert(next);
        resources.insert({Upper(e.type), next});
    }
    return true;
}

std::string InstallListXml(const std::vector<ManifestEntry>& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Path>\n";
    for (const ManifestEntry& e : entries) {
        if (e.isFolder)
            xml += "  <Dictionery src=\"" + XmlAttribute(e.src) + "\"/>\n";
        else
            xml += "  <File src=\"" + XmlAttribute(e.src) + "\" type=\"" + e.type + "\" id=\"" +
                   std::to_string(e.id) + "\"/>\n";
    }
    return xml + "</Path>\n";
}

std::string ResourceScript(const std::vector<ManifestEntry>& entries, const std::string& listPath,
                           const std::string& payloadDir) {
    // Types go in lower case: windres upper-cases user types but takes some
    // upper-case words (MANIFEST) as its own numbered types.
    std::string rc = "// Made by packer pack: the install file list and one payload a file.\n";
    rc += std::to_string(kListId) + " xml \"" + listPath + "\"\n";
    rc += std::to_string(kChecksumsId) + " sums \"" + payloadDir + "/checksums.txt\"\n";
    for (const ManifestEntry& e : entries)
        if (!e.isFolder)
            rc += std::to_string(e.id) + " " + Lower(e.type) + " \"" + payloadDir + "/" +
                  std::to_string(e.id) + ".huf\"\n";
    return rc;
}

}  // namespace packer
