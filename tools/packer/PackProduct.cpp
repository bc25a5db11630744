/*
 * Builds what a setup embeds from a product folder and its manifest: the install list, compressed
 * payloads, a checksum table and the resource script. ReadManifest comes first in both manifest
 * commands, so a bad manifest is refused before anything is written. Checksums are taken over the
 * uncompressed files and over the list's GBK bytes, since they are compared with decoded data.
 * WriteChecksums makes the same table from files named one by one, without a manifest.
 */
#include "PackProduct.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "FileIo.h"
#include "InstallManifest.h"
#include "PayloadChecksums.h"
#include "PayloadFile.h"
#include "Text.h"

namespace packer {
namespace {

std::vector<unsigned char> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// "\Obelin\Tarnix.exe" in the product folder.
std::string SourcePath(const std::string& productDir, std::string src) {
    // No separator is added, because a checked src begins with a backslash: "build" and
    // "\Obelin\Tarnix.exe" give "build/Obelin/Tarnix.exe".
    for (char& c : src)
        if (c == '\\') c = '/';
    return productDir + src;
}

bool ReadManifest(const std::string& manifest, std::vector<ManifestEntry>& entries,
                  std::string& xml, std::string& error) {
    std::vector<unsigned char> text;
    if (!ReadWholeFile(manifest, text, error)) return false;
    if (!ParseManifest(std::string(text.begin(), text.end()), entries, error)) {
        error = manifest + ": " + error;
        return false;
    }
    // The whole document is converted at once, so the heading and the names end up in one
    // encoding. xml is set only on success.
    const std::optional<std::string> gbk = framework::GbkFromUtf8Exactly(InstallListXml(entries));
    if (!gbk) {
        error = manifest + ": a name has no GBK form";
        return false;
    }
    xml = *gbk;
    return true;
}

bool AddFileSum(install::PayloadChecksums& sums, uint16_t id, const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    sums.Set(id, install::SumOf(bytes.data(), bytes.size()));
    return true;
}

// xml must be the exact bytes of the list file, already in GBK; a sum of the UTF-8 text would
// differ as soon as a name is not plain ASCII.
void SetListSum(install::PayloadChecksums& sums, const std::string& xml) {
    sums.SetList(install::SumOf(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()));
}

}  // namespace

bool WriteChecksums(const std::string& out, const std::string& list, const std::vector<std::string>& payloads,
                    std::string& error) {
    install::PayloadChecksums sums;
    std::vector<unsigned char> xml;
    if (!ReadWholeFile(list, xml, error)) return false;
    SetListSum(sums, std::string(xml.begin(), xml.end()));
    for (const std::string& pair : payloads) {
        // Only the first '=' divides the pair, so the file's path may hold more of them.
        const size_t equals = pair.find('=');
        const std::string number = pair.substr(0, equals == std::string::npos ? 0 : equals);
        const unsigned long id = number.empty() ? 0 : std::strtoul(number.c_str(), nullptr, 10);
        // Turning the id back into text catches what strtoul lets through: "12x" reads as 12 and
        // "0201" as 201, and neither matches its own text. A number too large for strtoul fails
        // the range test.
        if (equals == std::string::npos || id == 0 || id > 0xFFFF || std::to_string(id) != number) {
            error = "'" + pair + "' is not <id>=<file>";
            return false;
        }
        if (!AddFileSum(sums, static_cast<uint16_t>(id), pair.substr(equals + 1), error)) return false;
    }
    return WriteFileAtomically(out, Bytes(sums.Format()), error);
}

bool WriteInstallList(const std::string& manifest, const std::string& out, std::string& error) {
    std::vector<ManifestEntry> entries;
    std::string xml;
    // The && keeps out untouched when the manifest is refused.
    return ReadManifest(manifest, entries, xml, error) && WriteFileAtomically(out, Bytes(xml), error);
}

bool PackProduct(const std::string& productDir, const std::string& manifest,
                 const std::string& outDir, std::string& error) {
    std::vector<ManifestEntry> entries;
    std::string xml;
    if (!ReadManifest(manifest, entries, xml, error)) return false;
    install::PayloadChecksums sums;
    SetListSum(sums, xml);
    for (const ManifestEntry& e : entries) {
        if (e.isFolder) continue;
        const std::string source = SourcePath(productDir, e.src);
        // The payload is named by its id alone, which parsing made unique, so files of the same
        // name in different folders do not overwrite each other.
        if (!CompressFile(source, outDir + "/" + std::to_string(e.id) + ".huf", error) ||
            !AddFileSum(sums, e.id, source, error))
            return false;
    }
    const std::string listPath = outDir + "/InstallFileList.xml";
    // The script goes last, once all the files it names are in place. Each file is replaced on its
    // own, so a failure here leaves the ones written before it.
    return WriteFileAtomically(listPath, Bytes(xml), error) &&
           WriteFileAtomically(outDir + "/checksums.txt", Bytes(sums.Format()), error) &&
           WriteFileAtomically(outDir + "/payloads.rc",
                               Bytes(ResourceScript(entries, listPath, outDir)), error);
}

}  // namespace packer
