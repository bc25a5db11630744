#include "PackProduct.h"

#include <vector>

#include "FileIo.h"
#include "InstallManifest.h"
#include "PayloadFile.h"

namespace packer {
namespace {

std::vector<unsigned char> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// "\Obelin\Tarnix.exe" in the product folder.
std::string SourcePath(const std::string& productDir, std::string src) {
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
    if (!Utf8ToGbk(InstallListXml(entries), xml)) {
        error = manifest + ": a name has no GB2312 form";
        return false;
    }
    return true;
}

}  // namespace

bool WriteInstallList(const std::string& manifest, const std::string& out, std::string& error) {
    std::vector<ManifestEntry> entries;
    std::string xml;
    return ReadManifest(manifest, entries, xml, error) && WriteFileAtomically(out, Bytes(xml), error);
}

bool PackProduct(const std::string& productDir, const std::string& manifest,
                 const std::string& outDir, std::string& error) {
    std::vector<ManifestEntry> entries;
    std::string xml;
    if (!ReadManifest(manifest, entries, xml, error)) return false;
    for (const ManifestEntry& e : entries) {
        if (e.isFolder) continue;
        if (!CompressFile(SourcePath(productDir, e.src), outDir + "/" + std::to_string(e.id) + ".huf",
                          error))
            return false;
    }
    const std::string listPath = outDir + "/InstallFileList.xml";
    return WriteFileAtomically(listPath, Bytes(xml), error) &&
           WriteFileAtomically(outDir + "/payloads.rc",
                               Bytes(ResourceScript(entries, listPath, outDir)), error);
}

}  // namespace packer
