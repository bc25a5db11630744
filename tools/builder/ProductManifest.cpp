/*
 * Walks a product folder and turns it into manifest text, reusing the types and ids of an earlier
 * manifest where it listed the same file. The earlier manifest is read first, so that its ids
 * count as taken before a new one is given out. Walker then fills one list in install order and
 * collects problems instead of stopping at the first; the text is made only when there are none.
 * At the end ParseManifest must accept the text, or the whole call fails.
 */
#include "ProductManifest.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "FileIo.h"
#include "InstallManifest.h"
#include "Text.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using packer::Shown;

// One manifest line to be. The walk starts from an empty src, so src is relative to the product
// folder and begins with a backslash.
struct Found {
    std::string src;   // "\Obelin\x.dll"
    bool isFolder = false;
};

std::string Quoted(const std::string& src) {
    return src.find_first_of(" \t#") == std::string::npos ? src : "\"" + src + "\"";
}

// "DLL" for "x.dll"; BIN where the extension is none or no resource type.
std::string TypeOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    // The last dot counts: "a.tar.gz" gives GZ. A name such as ".config" (dot first) or "notes."
    // (dot last) has no extension here and gives BIN.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "BIN";
    std::string type = name.substr(dot + 1);
    // toupper takes the value of an unsigned char; a UTF-8 byte above 0x7F would be negative where
    // char is signed.
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return packer::IsResourceTypeName(type) ? type : "BIN";
}

// p lies in folder or is it (both canonical).
bool Inside(const fs::path& p, const fs::path& folder) {
    // Compared part by part, not as text: "/a/bc" does not lie in "/a/b", though the strings begin
    // alike.
    auto f = folder.begin(), q = p.begin();
    for (; f != folder.end(); ++f, ++q)
        if (q == p.end() || *q != *f) return false;
    return true;
}

// Holds references to the caller's lists, so it must not outlive them. root_ has to be canonical,
// because link targets are compared with it part by part.
class Walker {
public:
    Walker(fs::path root, std::vector<Found>& found, std::vector<std::string>& problems)
        : root_(std::move(root)), found_(found), problems_(problems) {}

    // dir is the folder opened, real its path free of links, src its name in the manifest. Below a
    // link src keeps the link's name: if \docs leads to \shared, the file a.txt there is listed as
    // \docs\a.txt too.
    void Walk(const fs::path& dir, const fs::path& real, const std::string& src) {
        std::error_code ec;
        std::vector<std::pair<std::string, fs::path>> children;  // name, path
        fs::directory_iterator it(dir, ec);
        // Opening and stepping both report through ec. An error midway ends the loop and is judged
        // after it, so a half-read folder is never taken for a whole one.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            children.emplace_back(it->path().filename().u8string(), it->path());
        if (ec) {
            problems_.push_back("'" + Shown(src) + "': a folder that cannot be read (" + ec.message() + ")");
            return;
        }
        // As Windows compares names, then byte by byte: the same folder gives
        // the same manifest on every file system.
        std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            const std::string ua = framework::UpperForNames(a.first), ub = framework::UpperForNames(b.first);
            return ua != ub ? ua < ub : a.first < b.first;
        });
        std::vector<std::pair<std::string, fs::path>> folders;
        for (size_t i = 0; i < children.size(); ++i) {
            const auto& [name, path] = children[i];
            const std::string child = src + "\\" + name;
            // Looking at the neighbour is enough, as the sort puts names with equal upper-case
            // forms side by side: "A.txt" and "a.txt" can both exist on Linux.
            if (i > 0 && framework::UpperForNames(children[i - 1].first) == framework::UpperForNames(name))
                problems_.push_back("'" + Shown(src + "\\" + children[i - 1].first) + "' and '" + Shown(child) +
                                    "' are one name to Windows");
            std::string why;
            if (!packer::CheckListName(child, why)) {
                problems_.push_back(why);
                continue;
            }
            fs::path target = path;
            const fs::file_status own = fs::symlink_status(path, ec);
            if (!ec && fs::is_symlink(own)) {
                // canonical follows a chain of links to its end, so the test below sees the final
                // place and not the first hop.
                target = fs::canonical(path, ec);
                if (ec) {
                    problems_.push_back("'" + Shown(child) + "': a link that leads nowhere");
                    continue;
                }
                if (!Inside(target, root_)) {
                    problems_.push_back("'" + Shown(child) + "': a link that leads outside the product folder (to " +
                                        target.u8string() + ")");
                    continue;
                }
            }
            const fs::file_status status = fs::status(target, ec);
            if (ec) {
                problems_.push_back("'" + Shown(child) + "': cannot be read (" + ec.message() + ")");
            } else if (fs::is_directory(status)) {
                // Stays free of links: real already is, a plain child adds one ordinary part, and
                // a link is replaced by its canonical target.
                const fs::path childReal = target == path ? real / path.filename() : target;
                // A link back up would make the walk endless.
                if (target != path && Inside(real, target)) {
                    problems_.push_back("'" + Shown(child) + "': a link that leads back to a folder holding it");
                    continue;
                }
                folders.emplace_back(child, childReal);
            } else if (fs::is_regular_file(status)) {
                found_.push_back({child, false});
            } else {
                problems_.push_back("'" + Shown(child) + "': neither a file nor a folder");
            }
        }
        // A folder's files, then its folders, each folder listed before what
        // it holds.
        for (const auto& [child, childReal] : folders) {
            found_.push_back({child, true});
            Walk(childReal, childReal, child);
        }
    }

private:
    fs::path root_;
    std::vector<Found>& found_;
    std::vector<std::string>& problems_;
};

}  // namespace

bool WriteProductManifest(const std::string& productDir, const std::string& previousManifest, std::string& manifest,
                          std::vector<std::string>& problems) {
    problems.clear();
    manifest.clear();
    std::error_code ec;
    const fs::path root = fs::canonical(fs::u8path(productDir), ec);
    if (ec || !fs::is_directory(root, ec)) {
        problems.push_back(productDir + ": not a folder");
        return false;
    }
    // What the earlier release called each file.
    std::map<std::string, std::pair<std::string, uint16_t>> previous;  // upper-cased src -> type, id
    // Holds the ids of files that have since left the folder as well, so a new file does not get
    // the id of a removed one.
    std::set<uint16_t> taken;
    if (!previousManifest.empty()) {
        std::vector<unsigned char> text;
        std::vector<packer::ManifestEntry> entries;
        std::string error;
        if (!packer::ReadWholeFile(previousManifest, text, error) ||
            !packer::ParseManifest(std::string(text.begin(), text.end()), entries, error)) {
            problems.push_back(previousManifest + ": " + error);
            return false;
        }
        for (const packer::ManifestEntry& e : entries) {
            if (e.isFolder) continue;
            // Keyed by the upper-cased path: a file whose name changed only in case keeps its id,
            // while the new manifest spells it as the folder does now.
            previous[framework::UpperForNames(e.src)] = {e.type, e.id};
            taken.insert(e.id);
        }
    }
    std::vector<Found> found;
    Walker(root, found, problems).Walk(root, root, "");
    if (!problems.empty()) return false;

    manifest = "# Made by kelvo-build manifest: every folder and file of the product folder, in install order.\n";
    // Only climbs, across all types together. With 201 and 203 taken and the count starting at
    // 201, two new files get 202 and 204.
    uint16_t next = packer::kFirstAssignedId;
    for (const Found& f : found) {
        if (f.isFolder) {
            manifest += "folder " + Quoted(f.src) + "\n";
            continue;
        }
        // Only the last part of the path is passed on, so a dot in a folder name does not count:
        // "\v1.2\readme" gives BIN.
        std::string type = TypeOf(f.src.substr(f.src.rfind('\\') + 1));
        uint16_t id;
        if (const auto was = previous.find(framework::UpperForNames(f.src)); was != previous.end()) {
            // The earlier type wins over the one from the extension.
            type = was->second.first;
            id = was->second.second;
        } else {
            while (taken.count(next)) {
                // Tested before the step up, since a 16-bit id would wrap from 65535 to 0.
                if (next == 0xFFFF) {
                    problems.push_back("more files than resource ids (65535)");
                    return false;
                }
                ++next;
            }
            id = next;
            taken.insert(id);
        }
        manifest += "file " + Quoted(f.src) + " " + type + " " + std::to_string(id) + "\n";
    }
    // What was written must read back as written: one reader, one rule.
    std::vector<packer::ManifestEntry> check;
    std::string error;
    if (!packer::ParseManifest(manifest, check, error)) {
        problems.push_back("the manifest made does not read back: " + error);
        return false;
    }
    return true;
}

}  // namespace builder
