/*
 * Turns the XML install list into a vector of typed entries. ParseInstallList fills a TinyXML
 * document from raw bytes, and ReadInstallEntries then walks the children of its top element,
 * converting and checking each path before it is stored.
 */
#include "payload/InstallList.h"

#include <cstring>

#include <tinyxml.h>

#include "paths/InstallPath.h"
#include "Text.h"

namespace install {

bool ParseResourceId(const char* text, uint16_t& id) {
    if (!text) return false;
    uint32_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        // Tested after each digit, so value is at most 655359 here and cannot wrap: "65535"
        // passes, "65536" fails on its last digit.
        if (value > 0xFFFF) return false;
    }
    if (p == text || value == 0) return false;
    id = static_cast<uint16_t>(value);
    return true;
}

void ParseInstallList(TiXmlDocument& doc, const char* data, size_t size) {
    // Parse reads up to a zero byte, which the copy supplies.
    const std::string text(data, size);
    doc.Clear();
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
}

std::vector<InstallEntry> ReadInstallEntries(const TiXmlDocument& list) {
    std::vector<InstallEntry> entries;
    const TiXmlElement* top = list.RootElement();
    if (!top) return entries;
    for (const TiXmlElement* e = top->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // The list is stored as GBK; paths inside are UTF-8.
        const char* stored = e->Attribute("src");
        const std::string src = stored ? framework::Utf8FromGbk(stored) : std::string();
        const bool safe = stored && IsSafeListPath(src);
        if (e->ValueStr() == "Dictionery") {
            if (safe) entries.push_back({InstallEntry::Kind::Folder, src, {}, 0});
        } else if (e->ValueStr() == "File") {
            const char* type = e->Attribute("type");
            uint16_t id = 0;
            if (safe && type && *type && ParseResourceId(e->Attribute("id"), id))
                entries.push_back({InstallEntry::Kind::File, src, type, id});
        } else {
            // An unsafe path is blanked but the entry stays, so callers must expect an empty src.
            entries.push_back({InstallEntry::Kind::Other, safe ? src : std::string(), {}, 0});
        }
    }
    return entries;
}

}  // namespace install
