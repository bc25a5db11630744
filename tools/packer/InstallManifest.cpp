/*
 * Turns the text of a product manifest into a checked list of entries, and writes that list out as
 * the install list's XML and as a resource script. ParseManifest takes each line through
 * SplitFields, then the type, id, name, folder and duplicate checks, and stops at the first fault
 * with its line number. Missing ids are filled in only after the last line, so the two writers
 * need entries from a ParseManifest that returned true. They test nothing themselves and rely on
 * what parsing has refused.
 */
#include "InstallManifest.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

#include "paths/InstallPath.h"
#include "ResourceIds.h"
#include "Text.h"

namespace packer {
namespace {

constexpr uint16_t kListId = IDR_INSTALL_LIST;
constexpr uint16_t kChecksumsId = IDR_PAYLOAD_CHECKSUMS;
constexpr uint16_t kReleaseId = IDR_RELEASE_SETTINGS;

// Returns false so that a failed check can set its message and leave ParseManifest in one
// statement.
bool Fail(std::string& error, int line, const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
}

// At most five digits reach stoul, so it can neither throw nor overflow: "99999" passes the text
// test and fails the range test. Leading zeros are taken, so "00201" gives 201. Zero is refused,
// as an id of 0 marks an entry still waiting for one.
bool ParseId(const std::string& text, uint16_t& id) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > 0xFFFF) return false;
    id = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

// A resource type name windres and FindResource agree on.
bool IsResourceTypeName(const std::string& type) {
    // The casts to unsigned char are needed because a UTF-8 byte may be negative as a char, which
    // isalpha and isalnum must not be given. What passes needs no escaping in the XML or the
    // script.
    if (type.empty() || !std::isalpha(static_cast<unsigned char>(type[0]))) return false;
    for (char c : type)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

namespace {

// Types are compared in this form, so "xml" in a manifest meets the reserved "XML".
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Escapes in one pass over the input, so the ampersand of an entity just written is not escaped
// again. The result is meant for an attribute in double quotes; single quotes stay as they are.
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

namespace {

// One line's fields: blanks separate them, "..." keeps blanks and '#' inside
// one field (no name can hold a quote, so none needs escaping), and '#'
// begins a comment only at the start of a field.
bool SplitFields(const std::string& line, std::vector<std::string>& fields, std::string& why) {
    // True with no fields means a blank or comment line. The line 'file "\A b.txt" TXT # x' gives
    // three fields, while a#b stays one field, since '#' is looked at only where a field would
    // begin.
    fields.clear();
    size_t at = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (at < line.size() && blank(line[at])) ++at;
        if (at == line.size() || line[at] == '#') return true;
        std::string field;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string::npos) return why = "a quote is not closed", false;
            field = line.substr(at + 1, close - at - 1);
            at = close + 1;
            // Without this test "a"b would quietly become two fields.
            if (at < line.size() && !blank(line[at])) return why = "a quoted field must end at a blank", false;
        } else {
            while (at < line.size() && !blank(line[at])) field += line[at++];
        }
        fields.push_back(std::move(field));
    }
}

}  // namespace

// A name as a message shows it: a control character would be invisible.
std::string Shown(const std::string& text) {
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; the cast keeps them from
    // counting as below 0x20. A tab becomes the four characters \x09, which fit in hex with the
    // closing null.
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool CheckListName(const std::string& src, std::string& why) {
    std::string name;
    const install::ListPathFault fault = install::CheckListPath(src, &name);
    if (fault != install::ListPathFault::None) {
        // The faulty name is added only when src does not end in it, as the path alone would not
        // show which part is meant. The size test comes first so that the subtraction cannot wrap.
        why = "'" + Shown(src) + "' " + install::ListPathFaultText(fault);
        // The name at fault, where it is a folder's on the way.
        if (fault != install::ListPathFault::Escapes && src.size() > name.size() &&
            src.compare(src.size() - name.size(), name.size(), name) != 0)
            why += " ('" + Shown(name) + "')";
        return false;
    }
    // The install list stores names as GBK: one it cannot hold would reach
    // the machine as another name.
    if (!framework::GbkFromUtf8Exactly(src)) {
        why = "'" + Shown(src) + "' has a character that GBK lacks (or is not UTF-8)";
        return false;
    }
    return true;
}

// On failure entries keeps what was parsed before the fault, so it is of use only after a true
// return.
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries, std::string& error) {
    entries.clear();
    // Names as Windows compares them: 'я' and 'Я' are one file there.
    std::set<std::string> folders, paths;
    // Starts with the pairs set aside for the packer's own resources, so that no payload can take
    // one of them.
    std::set<std::pair<std::string, uint16_t>> resources = {
        {"XML", kListId}, {"SUMS", kChecksumsId}, {"RELEASE", kReleaseId}};
    std::set<uint16_t> ids;
    // An editor's byte-order mark is not part of the first line.
    const size_t begin = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::istringstream in(text.substr(begin));
    std::string line, why;
    std::vector<std::string> fields;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!SplitFields(line, fields, why)) return Fail(error, number, why);
        if (fields.empty()) continue;
        ManifestEntry e;
        e.line = number;
        const std::string& kind = fields[0];
        if (kind == "folder") {
            e.isFolder = true;
            if (fields.size() != 2)
                return Fail(error, number, "expected: folder PATH (quote a path that holds blanks or '#')");
            e.src = fields[1];
        } else if (kind == "file") {
            if (fields.size() != 3 && fields.size() != 4)
                return Fail(error, number, "expected: file PATH TYPE [ID] (quote a path that holds blanks or '#')");
            e.src = fields[1];
            e.type = fields[2];
            // A quoted empty fourth field counts as no id, and the file gets one assigned below.
            const std::string id = fields.size() == 4 ? fields[3] : "";
            if (!IsResourceTypeName(e.type))
                return Fail(error, number, "bad resource type '" + Shown(e.type) +
                                               "' (quote a path that holds blanks or '#')");
            if (!id.empty()) {
                if (!ParseId(id, e.id))
                    return Fail(error, number, "bad resource id '" + Shown(id) + "' (1..65535)");
                // The checksum table knows a payload by its number alone.
                if (!ids.insert(e.id).second)
                    return Fail(error, number, "resource id " + id + " is taken");
                // Numbers are already unique among the files by now, so only a reserved pair such
                // as XML with kListId can still collide here.
                if (!resources.insert({Upper(e.type), e.id}).second)
                    return Fail(error, number, "resource " + e.type + " " + id + " is taken");
            }
        } else {
            return Fail(error, number, "unknown entry '" + Shown(kind) + "'");
        }
        if (!CheckListName(e.src, why)) return Fail(error, number, why);
        // Only folders enter the folders set, so a file can never serve as a parent, and a folder
        // has to stand above its contents. An entry whose parent is empty needs no folder line.
        const std::string parent = framework::UpperForNames(install::FolderOf(e.src));
        if (!parent.empty() && !folders.count(parent))
            return Fail(error, number, "'" + e.src + "' is in a folder not listed before it");
        // Files and folders share one set of keys, so a file cannot repeat a folder's name either.
        const std::string key = framework::UpperForNames(e.src);
        if (!paths.insert(key).second)
            return Fail(error, number, "'" + e.src + "' is listed twice (Windows takes names of either case as one)");
        if (e.isFolder) folders.insert(key);
        entries.push_back(std::move(e));
    }
    // Files given no id take the free ones from kFirstAssignedId up, in order.
    uint16_t next = kFirstAssignedId;
    // This waits until every line is read, since an id given further down must not be handed out
    // first. With 201 given to one file and two files without ids, the first skips 201 and gets
    // 202; the second finds 202 in ids and gets 203.
    for (ManifestEntry& e : entries) {
        if (e.isFolder || e.id != 0) continue;
        while (ids.count(next) || resources.count({Upper(e.type), next})) {
            // Tested before the step up, because next has 16 bits and would wrap to 0, the mark of
            // an entry without an id.
            if (next == 0xFFFF) return Fail(error, e.line, "no resource id left for '" + e.src + "'");
            ++next;
        }
        e.id = next;
        ids.insert(next);
        resources.insert({Upper(e.type), next});
    }
    return true;
}

// The returned text is still UTF-8 although its heading names gb2312; the caller has to convert it
// before writing or summing it.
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

// An EXE entry with id 201 and payloadDir "out" gives the line: 201 exe "out/201.huf". The payload
// and checksum names built here must match the ones PackProduct writes, or the script points at
// files that do not exist.
std::string ResourceScript(const std::vector<ManifestEntry>& entries, const std::string& listPath,
                           const std::string& payloadDir, const std::string& payloadExtension) {
    // Types go in lower case: windres upper-cases user types but takes some
    // upper-case words (MANIFEST) as its own numbered types.
    std::string rc = "// Made by kelvo-build --keep: the install file list and one payload a file.\n";
    rc += std::to_string(kListId) + " xml \"" + listPath + "\"\n";
    rc += std::to_string(kChecksumsId) + " sums \"" + payloadDir + "/checksums.txt\"\n";
    for (const ManifestEntry& e : entries)
        if (!e.isFolder)
            rc += std::to_string(e.id) + " " + Lower(e.type) + " \"" + payloadDir + "/" +
                  std::to_string(e.id) + payloadExtension + "\"\n";
    return rc;
}

}  // namespace packer
