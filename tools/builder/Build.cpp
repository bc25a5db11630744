#include "Build.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "FileIo.h"
#include "InstallList.h"
#include "InstallManifest.h"
#include "PayloadChecksums.h"
#include "PayloadFile.h"
#include "PeImage.h"
#include "ProductNames.h"
#include "Parallel.h"
#include "ReleaseText.h"
#include "ResourceIds.h"
#include "Sha256.h"
#include "Text.h"
#include "VersionInfo.h"
#include "WingetManifest.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using packer::ManifestEntry;
using Bytes = std::vector<uint8_t>;

// windres gave every resource of ours US English; the payloads keep that.
constexpr uint16_t kPayloadLanguage = 0x0409;
const char* const kStubType = "KELVOSTUB";

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// "\Obelin\Bin\x.dll" in the product folder.
fs::path SourcePath(const std::string& productDir, const std::string& src) {
    std::string relative = src.substr(1);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return fs::u8path(productDir) / fs::u8path(relative);
}

// The manifest's entries as the installer will see them: the uninstaller is
// the builder's to add (from its stub) when the manifest leaves it out, and
// the main program must be there, for the shortcuts and the finish page
// start it.
bool ReadEntries(const std::string& manifest, std::vector<ManifestEntry>& entries, std::string& listGbk,
                 std::string& error) {
    Bytes text;
    if (!packer::ReadWholeFile(manifest, text, error)) return false;
    if (!packer::ParseManifest(std::string(text.begin(), text.end()), entries, error))
        return Fail(error, manifest + ": " + error);
    bool productFolder = false, mainProgram = false, uninstaller = false;
    std::set<uint16_t> ids;
    for (const ManifestEntry& e : entries) {
        const std::string name = Upper(e.src);
        productFolder |= e.isFolder && name == Upper(install::kProductFolder);
        mainProgram |= !e.isFolder && name == Upper(install::kMainExecutable);
        uninstaller |= !e.isFolder && name == Upper(install::kUninstaller);
        if (!e.isFolder) ids.insert(e.id);
    }
    if (!productFolder)
        return Fail(error, manifest + ": lists no folder " + install::kProductFolder + ", where the product goes");
    if (!mainProgram)
        return Fail(error, manifest + ": lists no " + install::kMainExecutable +
                               ", the program the shortcuts and the finish page start");
    if (!uninstaller) {
        ManifestEntry e;
        e.src = install::kUninstaller;
        e.type = "EXE";
        e.id = packer::kFirstAssignedId;
        while (ids.count(e.id) || e.id == IDR_INSTALL_LIST || e.id == IDR_PAYLOAD_CHECKSUMS) {
            if (e.id == 0xFFFF) return Fail(error, manifest + ": no resource id left for the uninstaller");
            ++e.id;
        }
        entries.push_back(e);
    }
    const std::optional<std::string> gbk = framework::GbkFromUtf8Exactly(packer::InstallListXml(entries));
    if (!gbk) return Fail(error, manifest + ": a name has no GBK form");
    listGbk = *gbk;
    return true;
}

bool IsUninstaller(const ManifestEntry& e) {
    return !e.isFolder && Upper(e.src) == Upper(install::kUninstaller);
}

bool ReadStub(const std::string& path, const char* kind, PeImage& image, std::string& error) {
    Bytes bytes;
    if (!packer::ReadWholeFile(path, bytes, error)) return false;
    std::string why;
    if (!PeImage::Parse(std::move(bytes), image, why))
        return Fail(error, path + ": not a Kelvo " + std::string(kind) + " stub (" + why + ")");
    const Resource* marker = image.Find(ResourceKey::Name(kStubType), ResourceKey::Id(IDR_STUB_KIND));
    const std::string found = marker ? std::string(marker->data.begin(), marker->data.end()) : "";
    if (found != kind)
        return Fail(error, path + ": not a Kelvo " + std::string(kind) + " stub" +
                               (found.empty() ? " (no stub mark)" : " (it is a " + found + " stub)"));
    return true;
}

Resource Payload(const std::string& type, uint16_t id, Bytes data) {
    Resource r;
    r.type = ResourceKey::Name(type);
    r.name = ResourceKey::Id(id);
    r.language = kPayloadLanguage;
    r.data = std::move(data);
    return r;
}

// The stub's version resource with the release's version: its texts (the
// description, the file names) stay.
bool StampVersion(PeImage& image, const std::vector<uint16_t>& numbers, const std::string& version,
                  const std::string& path, std::string& error) {
    const Resource* old = image.Find(ResourceKey::Id(16), ResourceKey::Id(1));
    if (!old) return Fail(error, path + ": not a Kelvo stub (no version resource)");
    VersionFields fields;
    for (size_t i = 0; i < numbers.size() && i < 4; ++i) fields.numbers[i] = numbers[i];
    if (!ReadVersionStrings(old->data, fields.strings))
        return Fail(error, path + ": not a Kelvo stub (its version resource is malformed)");
    for (auto& [key, value] : fields.strings)
        if (key == "FileVersion" || key == "ProductVersion") value = version;
    Resource stamped = *old;
    stamped.data = VersionInfo(fields);
    if (stamped.data.empty()) return Fail(error, path + ": the version resource's texts are too long");
    image.Remove(ResourceKey::Id(16), ResourceKey::Id(1));
    image.Set(std::move(stamped));
    return true;
}

// A stub made into a program: the stub mark goes, so that the output is
// never taken for a stub; then signed when a certificate is given.
bool Finish(PeImage& image, const std::string& path, const SigningSettings& signing, Bytes& out,
            std::string& error) {
    image.Remove(ResourceKey::Name(kStubType), ResourceKey::Id(IDR_STUB_KIND));
    std::string why;
    if (!image.Write(out, why)) return Fail(error, path + ": " + why);
    if (!signing.Signs()) return true;
    Bytes signedImage;
    if (!SignImage(out, signing, signedImage, error)) return false;
    out = std::move(signedImage);
    return true;
}

bool Keep(const fs::path& dir, const std::string& name, const std::string& text, std::string& error) {
    return packer::WriteFileAtomically((dir / name).u8string(), Bytes(text.begin(), text.end()), error);
}

// The pieces the setup is made of, for programs that embed them with a
// resource compiler (the build's own tests) or look for them in the setup.
bool KeepPieces(const std::string& keepDir, const std::vector<ManifestEntry>& entries,
                const std::vector<const ManifestEntry*>& files, const std::vector<Bytes>& encoded,
                const std::string& list, const std::string& table, const std::string& release,
                const Bytes& uninstaller, std::string& error) {
    const fs::path dir = fs::u8path(keepDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (size_t i = 0; i < files.size(); ++i)
        if (!packer::WriteFileAtomically((dir / (std::to_string(files[i]->id) + ".huf")).u8string(), encoded[i],
                                         error))
            return false;
    const std::string listPath = (dir / "InstallFileList.xml").generic_u8string();
    return Keep(dir, "InstallFileList.xml", list, error) && Keep(dir, "checksums.txt", table, error) &&
           Keep(dir, "release.txt", release, error) &&
           packer::WriteFileAtomically((dir / "Uninstall.exe").u8string(), uninstaller, error) &&
           Keep(dir, "payloads.rc",
                packer::ResourceScript(entries, listPath, dir.generic_u8string()) +
                    std::to_string(IDR_RELEASE_SETTINGS) + " release \"" + (dir / "release.txt").generic_u8string() +
                    "\"\n",
                error);
}

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

}  // namespace

bool BuildSetup(const BuildSettings& settings, std::string& error) {
    ReleaseSettingsText release;
    if (!MakeReleaseText(settings.version, settings.url, release, error)) return false;
    if (!settings.wingetDir.empty() && settings.installerUrl.empty())
        return Fail(error, "--winget needs --installer-url, where the setup will be published");

    std::vector<ManifestEntry> entries;
    std::string list;
    if (!ReadEntries(settings.manifest, entries, list, error)) return false;

    PeImage setup, uninstaller;
    if (!ReadStub(settings.setupStub, "setup", setup, error) ||
        !ReadStub(settings.uninstallStub, "uninstall", uninstaller, error))
        return false;
    if (setup.Machine() != uninstaller.Machine())
        return Fail(error, settings.uninstallStub + ": built for another machine than " + settings.setupStub);

    // Every product file is there, and no payload would replace a resource
    // of the setup's own (a picture, the skin).
    for (const ManifestEntry& e : entries) {
        if (e.isFolder) continue;
        const std::string where = settings.manifest + ": line " + std::to_string(e.line) + ": ";
        if (setup.Find(ResourceKey::Name(e.type), ResourceKey::Id(e.id)))
            return Fail(error, where + "resource " + Upper(e.type) + " " + std::to_string(e.id) +
                                   " is the setup's own");
        const fs::path source = SourcePath(settings.productDir, e.src);
        std::error_code ec;
        if (IsUninstaller(e)) {
            if (fs::exists(source, ec))
                return Fail(error, source.u8string() + ": the uninstaller is made from the uninstaller stub; "
                                                       "leave it out of the product folder");
        } else if (!fs::is_regular_file(source, ec)) {
            return Fail(error, (e.line ? where : std::string()) + "no file " + source.u8string() +
                                   " in the product folder");
        }
    }

    // The uninstaller: the install list inside, the release's version, signed.
    Bytes uninstallerImage;
    const Resource listResource = Payload("XML", IDR_INSTALL_LIST, Bytes(list.begin(), list.end()));
    uninstaller.Set(listResource);
    if (!StampVersion(uninstaller, release.numbers, settings.version, settings.uninstallStub, error) ||
        !Finish(uninstaller, settings.uninstallStub, settings.signing, uninstallerImage, error))
        return false;

    // Every file read, then encoded on every core; the table of what each
    // must decode to beside them.
    std::vector<const ManifestEntry*> files;
    for (const ManifestEntry& e : entries)
        if (!e.isFolder) files.push_back(&e);
    std::vector<Bytes> originals(files.size()), encoded(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (IsUninstaller(*files[i])) {
            originals[i] = uninstallerImage;
        } else if (!packer::ReadWholeFile(SourcePath(settings.productDir, files[i]->src).u8string(), originals[i],
                                          error)) {
            return false;
        }
    }
    ForEachInParallel(
        files.size(), [&](size_t i) { encoded[i] = packer::CompressBytes(originals[i].data(), originals[i].size()); },
        settings.threads);
    install::PayloadChecksums sums;
    sums.SetList(install::SumOf(reinterpret_cast<const unsigned char*>(list.data()), list.size()));
    for (size_t i = 0; i < files.size(); ++i)
        sums.Set(files[i]->id, install::SumOf(originals[i].data(), originals[i].size()));
    originals.clear();
    const std::string table = sums.Format();
    if (!settings.keepDir.empty() &&
        !KeepPieces(settings.keepDir, entries, files, encoded, list, table, release.text, uninstallerImage, error))
        return false;
    for (size_t i = 0; i < files.size(); ++i) setup.Set(Payload(files[i]->type, files[i]->id, std::move(encoded[i])));
    setup.Set(listResource);
    setup.Set(Payload("SUMS", IDR_PAYLOAD_CHECKSUMS, Bytes(table.begin(), table.end())));
    setup.Set(Payload("RELEASE", IDR_RELEASE_SETTINGS, Bytes(release.text.begin(), release.text.end())));
    Bytes setupImage;
    if (!StampVersion(setup, release.numbers, settings.version, settings.setupStub, error) ||
        !Finish(setup, settings.setupStub, settings.signing, setupImage, error) ||
        !packer::WriteFileAtomically(settings.out, setupImage, error))
        return false;

    if (settings.wingetDir.empty()) return true;
    WingetRelease winget;
    winget.packageVersion = settings.version;
    winget.publisherUrl = settings.url;
    winget.installerUrl = settings.installerUrl;
    winget.installerSha256 = HexUpper(Sha256(setupImage.data(), setupImage.size()));
    winget.architecture = setup.Is64() ? "x64" : "x86";
    std::error_code ec;
    fs::create_directories(fs::u8path(settings.wingetDir), ec);
    if (!CheckWingetRelease(winget, error)) return Fail(error, "winget manifest: " + error);
    for (const ManifestFile& file : WingetManifests(winget))
        if (!packer::WriteFileAtomically((fs::u8path(settings.wingetDir) / file.name).u8string(),
                                         Bytes(file.text.begin(), file.text.end()), error))
            return false;
    return true;
}

bool VerifySetup(const std::string& setupPath, const std::string& productDir, const std::string& manifest,
                 std::vector<Difference>& differences, std::string& error) {
    differences.clear();
    std::vector<ManifestEntry> expected;
    std::string expectedList;
    if (!ReadEntries(manifest, expected, expectedList, error)) return false;
    Bytes bytes;
    if (!packer::ReadWholeFile(setupPath, bytes, error)) return false;
    PeImage setup;
    std::string why;
    if (!PeImage::Parse(std::move(bytes), setup, why)) return Fail(error, setupPath + ": not a setup (" + why + ")");
    const Resource* listResource = setup.Find(ResourceKey::Name("XML"), ResourceKey::Id(IDR_INSTALL_LIST));
    if (!listResource) return Fail(error, setupPath + ": not a built setup (it carries no install list)");
    const std::string list = Text(listResource->data);
    if (list != expectedList) differences.push_back({"wrong list", "the install list is not the manifest's"});

    install::PayloadChecksums sums;
    const Resource* table = setup.Find(ResourceKey::Name("SUMS"), ResourceKey::Id(IDR_PAYLOAD_CHECKSUMS));
    if (!table || !sums.Parse(reinterpret_cast<const char*>(table->data.data()), table->data.size()))
        differences.push_back({"damaged", "the checksum table is missing or malformed"});

    // What the folder holds, by the install list's spelling (names ignore case).
    std::map<std::string, std::string> folder;  // upper-cased "\A\B" -> "\A\B"
    std::error_code ec;
    const fs::path root = fs::u8path(productDir);
    if (!fs::is_directory(root, ec)) return Fail(error, productDir + ": not a folder");
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = "\\" + fs::relative(it->path(), root, ec).u8string();
        std::replace(name.begin(), name.end(), '/', '\\');
        folder[Upper(name)] = name;
    }
    if (ec) return Fail(error, productDir + ": cannot list: " + ec.message());

    TiXmlDocument doc;
    install::ParseInstallList(doc, list.data(), list.size());
    for (const install::InstallEntry& e : install::ReadInstallEntries(doc)) {
        if (e.kind != install::InstallEntry::Kind::File) continue;
        const Resource* payload = setup.Find(ResourceKey::Name(e.type), ResourceKey::Id(e.id));
        Bytes decoded;
        if (!payload || !packer::DecompressBytes(payload->data.data(), payload->data.size(), decoded)) {
            differences.push_back({"damaged", e.src + " (its payload is missing or does not decode)"});
            continue;
        }
        const install::PayloadSum* sum = sums.Find(e.id);
        if (sums.List() && (!sum || !(*sum == install::SumOf(decoded.data(), decoded.size()))))
            differences.push_back({"damaged", e.src + " (the checksum table disagrees)"});
        if (Upper(e.src) == Upper(install::kUninstaller)) {
            // Made from the stub: what must hold is that it carries this list.
            PeImage embedded;
            const Resource* inner = PeImage::Parse(std::move(decoded), embedded, why)
                                        ? embedded.Find(ResourceKey::Name("XML"), ResourceKey::Id(IDR_INSTALL_LIST))
                                        : nullptr;
            if (!inner || Text(inner->data) != list)
                differences.push_back({"different", e.src + " (the uninstaller does not carry this install list)"});
            continue;
        }
        const auto found = folder.find(Upper(e.src));
        if (found == folder.end()) {
            differences.push_back({"extra", e.src + " (in the setup, not in the product folder)"});
            continue;
        }
        const std::string name = found->second;
        folder.erase(found);
        Bytes original;
        if (!packer::ReadWholeFile(SourcePath(productDir, name).u8string(), original, error)) return false;
        if (original != decoded) differences.push_back({"different", e.src});
    }
    for (const auto& [key, name] : folder)
        differences.push_back({"missing", name + " (in the product folder, not in the setup)"});
    return true;
}

}  // namespace builder
