/*
 * Turns a setup stub, an uninstaller stub, a manifest and a product folder into one setup program,
 * and reads such a setup back to check or list it. BuildSetup judges its inputs first, then
 * finishes the uninstaller, because that image is itself one of the payloads. Workers encode the
 * files into work files of their own; the install list, checksum table and release settings join
 * those payloads before the image is written, signed if asked, hashed for winget and committed.
 * VerifySetup and ListSetup both open a setup through ReadBuiltSetup, and VerifySetup derives its
 * expected list with the same ReadEntries that the build used.
 */
#include "Build.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <new>
#include <set>

#include "FileIo.h"
#include "Interrupt.h"
#include "payload/InstallList.h"
#include "InstallManifest.h"
#include "payload/PayloadChecksums.h"
#include "payload/PayloadDecoder.h"
#include "PayloadEncoder.h"
#include "PeImage.h"
#include "settings/ReleaseSettings.h"
#include "settings/ProductNames.h"
#include "Parallel.h"
#include "ReleaseText.h"
#include "Signing.h"
#include "ResourceIds.h"
#include "Sha256.h"
#include "Text.h"
#include "VersionInfo.h"
#include "WingetManifest.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace builder {
namespace {

namespace fs = std::filesystem;
using packer::ManifestEntry;
using Bytes = std::vector<uint8_t>;

// windres gave every resource of ours US English; the payloads keep that.
constexpr uint16_t kPayloadLanguage = 0x0409;
// Resource type of the mark that tells a stub from a finished program. ReadStub demands it, Finish
// and BuildSetup take it out, and ReadBuiltSetup refuses an image that still has it.
const char* const kStubType = "KELVOSTUB";

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 0x7F are where char is signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Returns false whatever it is given, so that callers can report and leave in one statement. The
// reason may be built from error itself, as in ReadEntries: the joined string is complete before
// error is overwritten.
bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// "\Obelin\Bin\x.dll" in the product folder.
fs::path SourcePath(const std::string& productDir, const std::string& src) {
    // Drops the leading backslash, so src must not be empty. With the slash left in, joining would
    // take the name for a rooted path and lose the product folder. The other backslashes are
    // turned because outside Windows they are ordinary characters in a file name.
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
    // The three flags are collected over the whole manifest before one is judged, so the order of
    // its lines does not matter. Names are compared upper-cased, as Windows ignores case in them.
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
        // Folders carry no payload, so only the ids of files count as taken.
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
        // Takes the first id from kFirstAssignedId up that no file uses and that is neither the
        // list's nor the checksum table's. If the first two candidates are taken, the third is
        // used. The test for 0xFFFF comes before the increment, since a 16-bit id would otherwise
        // wrap to 0 and the search could go round for ever.
        while (ids.count(e.id) || e.id == IDR_INSTALL_LIST || e.id == IDR_PAYLOAD_CHECKSUMS) {
            if (e.id == 0xFFFF) return Fail(error, manifest + ": no resource id left for the uninstaller");
            ++e.id;
        }
        entries.push_back(e);
    }
    // The list is made after the uninstaller was added, so it names that too. A name that cannot
    // be turned into GBK exactly stops the build here; a replacement character would make the
    // installer look for another name.
    const std::optional<std::string> gbk = framework::GbkFromUtf8Exactly(packer::InstallListXml(entries));
    if (!gbk) return Fail(error, manifest + ": a name has no GBK form");
    listGbk = *gbk;
    return true;
}

// Tells the one entry whose bytes come from memory and not from the product folder. BuildSetup
// asks it both when judging the sources and when encoding, so the two steps agree on which entry
// that is.
bool IsUninstaller(const ManifestEntry& e) {
    return !e.isFolder && Upper(e.src) == Upper(install::kUninstaller);
}

// Loads a stub and makes sure it is of the wanted kind, so that swapped stub paths are caught
// before anything is encoded. The mark's data must equal kind byte for byte, with no closing zero;
// a missing mark reads as an empty string and gets its own message.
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

// Builds a resource with a named type and a numbered name. BuildSetup also calls it with empty
// data for payloads that lie in a work file, and then fills in the spill fields.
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
    // Takes at most four numbers; a shorter list leaves the remaining fields as VersionFields sets
    // them.
    for (size_t i = 0; i < numbers.size() && i < 4; ++i) fields.numbers[i] = numbers[i];
    if (!ReadVersionStrings(old->data, fields.strings))
        return Fail(error, path + ": not a Kelvo stub (its version resource is malformed)");
    // Only values already present are replaced. A stub without one of these two keys does not gain
    // it here, and VerifySetup would then report the version as wrong.
    for (auto& [key, value] : fields.strings)
        if (key == "FileVersion" || key == "ProductVersion") value = version;
    // A copy, so that the key and language stay the stub's. It is taken before Remove, after which
    // old may no longer point at a resource.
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
    // Changes to the image have to be made before this call: Write turns it into the bytes that
    // are signed, and a later change would not be in them. BuildSetup therefore stamps the version
    // first. The setup itself does not pass through here, as it is streamed to a file.
    image.Remove(ResourceKey::Name(kStubType), ResourceKey::Id(IDR_STUB_KIND));
    std::string why;
    if (!image.Write(out, why)) return Fail(error, path + ": " + why);
    if (!signing.Signs()) return true;
    Bytes signedImage;
    if (!SignImage(out, signing, signedImage, error)) return false;
    // out is replaced only once signing has succeeded.
    out = std::move(signedImage);
    return true;
}

// The pieces the setup is made of, for programs that embed them with a
// resource compiler (the build's own tests) or look for them in the setup.
void KeepPieces(const std::string& keepDir, const std::vector<ManifestEntry>& entries,
                const std::vector<const ManifestEntry*>& files, const std::vector<Bytes>& encoded,
                const std::string& list, const std::string& table, const std::string& release,
                const Bytes& uninstaller, install::Codec codec, packer::OutputFiles& outputs) {
    const fs::path dir = fs::u8path(keepDir);
    const auto keep = [&](const std::string& name, const std::string& text) {
        outputs.Add((dir / name).u8string(), Bytes(text.begin(), text.end()));
    };
    // encoded runs parallel to files: element i holds the encoded bytes of files[i]. The pieces
    // are named by resource id, so files of the same name in different folders do not meet in this
    // one folder.
    for (size_t i = 0; i < files.size(); ++i)
        outputs.Add((dir / (std::to_string(files[i]->id) + packer::PayloadExtension(codec))).u8string(), encoded[i]);
    // Paths that go into the script have forward slashes, because a backslash starts an escape
    // inside a quoted string of a resource script.
    const std::string listPath = (dir / "InstallFileList.xml").generic_u8string();
    keep("InstallFileList.xml", list);
    keep("checksums.txt", table);
    keep("release.txt", release);
    outputs.Add((dir / "Uninstall.exe").u8string(), uninstaller);
    // The script from ResourceScript gets one more line for the release settings, built from their
    // id, the type release and the quoted path of release.txt.
    keep("payloads.rc", packer::ResourceScript(entries, listPath, dir.generic_u8string(), packer::PayloadExtension(codec)) +
                            std::to_string(IDR_RELEASE_SETTINGS) + " release \"" +
                            (dir / "release.txt").generic_u8string() + "\"\n");
}

// An encoder's output on its way to a worker's work file, in blocks; also
// kept whole when asked (--keep).
struct EncodedStream {
    // whole may be null, and then the bytes go only to the file. Both the file and the vector must
    // outlive the stream, which holds a reference and a pointer to them.
    EncodedStream(packer::NewFile& f, Bytes* whole) : file(f), keep(whole) {}
    // Has the shape of a plain callback, so the stream itself comes in through context. The bytes
    // are gathered until there are at least 1 MiB (1,048,576) of them: of two pieces of 600,000
    // bytes the first only waits, the second makes 1,200,000 and both are written at once. False
    // tells the encoder that writing failed.
    static bool Collect(const unsigned char* data, int32_t count, void* context) {
        auto* s = static_cast<EncodedStream*>(context);
        s->block.insert(s->block.end(), data, data + count);
        if (s->keep) s->keep->insert(s->keep->end(), data, data + count);
        return s->block.size() < (size_t{1} << 20) || s->Flush();
    }
    // Has to be called once more after the encoder has finished, for the last bytes are usually
    // fewer than a whole block. A failure sticks: later calls write nothing more, drop the block
    // and return false again, so that final call also tells of a write that failed long before.
    bool Flush() {
        if (!failed && !block.empty()) {
            failed = !file.Append(block.data(), block.size(), error);
            written += block.size();
        }
        block.clear();
        return !failed;
    }
    packer::NewFile& file;
    Bytes* keep;
    Bytes block;
    uint64_t written = 0;
    bool failed = false;
    std::string error;
};

// The image written in order into a file; the checksum patched in place.
struct FileSink : ImageSink {
    explicit FileSink(packer::NewFile& f) : file(f) {}
    // size adds up appended bytes only. Patch rewrites bytes that were counted already, so size
    // ends as the length of the file, and BuildSetup measures it against the limit.
    bool Append(const uint8_t* data, size_t n) override {
        size += n;
        return file.Append(data, n, error);
    }
    bool Patch(uint64_t offset, const uint8_t* data, size_t n) override { return file.WriteAt(offset, data, n, error); }
    packer::NewFile& file;
    uint64_t size = 0;
    // The reason of a failed Append or Patch. It stays here because neither call has a parameter
    // to return it through; BuildSetup looks at it when WriteTo fails.
    std::string error;
};

// What a setup of this bitness can carry: Windows maps the whole image as
// one block at start. A 32-bit process rarely finds a free block much over
// 1 GB; a 64-bit image's size and addresses are 32-bit, and signed offsets
// into it keep it below 2 GB.
uint64_t MaxSetupBytes(bool is64) {
    // For 64-bit, 2 GiB less 64 MiB is 2,080,374,784 bytes, shown as 2080.4 MB; for 32-bit, 1 GiB
    // is 1,073,741,824 bytes, shown as 1073.7 MB. The product's size is held against this before
    // encoding, and the finished setup once more.
    return is64 ? (uint64_t{2} << 30) - (uint64_t{64} << 20) : uint64_t{1} << 30;
}

std::string Megabytes(uint64_t bytes) {
    char text[32];
    // Counts in millions of bytes, not in MiB: 1,048,576 bytes read as 1.0 MB and 1 GiB as 1073.7
    // MB.
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Files and megabytes done on a terminal, a line redrawn in place; nothing
// when the output is a file or a pipe.
class Progress {
public:
    Progress(size_t files, uint64_t bytes) : files_(files), bytes_(bytes), start_(Clock::now()) {
        shown_ = IsTerminal();
    }
    // bytes more read; fileDone when a file is finished.
    void Done(uint64_t bytes, bool fileDone) {
        // Workers call this at the same time, so the counters are atomic. The increment gives each
        // finished file a number of its own, and so just one call can see the full count and draw
        // the closing line. A worker adds a file's bytes before it reports the file done, so the
        // total is complete by then.
        const size_t files = fileDone ? ++filesDone_ : filesDone_.load();
        const uint64_t total = bytesDone_ += bytes;
        if (!shown_) return;
        const auto now = Clock::now();
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
        // One thread draws at a time, at most ten times a second.
        int64_t last = lastDrawn_.load();
        const bool end = fileDone && files == files_;
        // With the last drawing at 500 ms, a call at 560 ms returns at once. If two threads arrive
        // at 610 ms, the exchange lets one of them change 500 to 610 and draw; the other finds the
        // value changed and returns. The closing line skips the test, or it could be lost to a
        // drawing just before it.
        if (!end && (ms - last < 100 || !lastDrawn_.compare_exchange_strong(last, ms))) return;
        // The carriage return goes back to the start of the line, and the spaces at its end cover
        // what a longer earlier line left. Bytes over 1e3 over milliseconds give MB/s: 50,000,000
        // bytes in 2,000 ms are 25.0. At 0 ms the rate is shown as 0.0 instead of dividing by
        // zero.
        std::fprintf(stderr, "\rkelvo-build: %zu/%zu files, %s of %s, %.1f MB/s   ", files, files_,
                     Megabytes(total).c_str(), Megabytes(bytes_).c_str(),
                     ms > 0 ? static_cast<double>(total) / 1e3 / static_cast<double>(ms) : 0.0);
        if (end) std::fputc('\n', stderr);
    }
    void Summary(uint64_t payloads, uint64_t setup) const {
        if (!shown_) return;
        // The figure in brackets is payload bytes over input bytes: 50 MB from 200 MB give 0.250.
        // No input at all gives 0.
        const double seconds =
            static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count()) / 1e3;
        std::fprintf(stderr, "kelvo-build: %zu files, %s in, %s of payloads out (%.3f), setup %s, %.1f s\n", files_,
                     Megabytes(bytes_).c_str(), Megabytes(payloads).c_str(),
                     bytes_ ? static_cast<double>(payloads) / static_cast<double>(bytes_) : 0.0,
                     Megabytes(setup).c_str(), seconds);
    }

private:
    using Clock = std::chrono::steady_clock;
    static bool IsTerminal() {
#ifdef _WIN32
        return _isatty(_fileno(stderr)) != 0;
#else
        return isatty(fileno(stderr)) != 0;
#endif
    }
    size_t files_;
    uint64_t bytes_;
    Clock::time_point start_;
    bool shown_ = false;
    std::atomic<size_t> filesDone_{0};
    std::atomic<uint64_t> bytesDone_{0};
    // Starts far enough below zero for the very first call to draw: at 0 ms the difference is
    // already 1,000, above the 100 that Done asks for.
    std::atomic<int64_t> lastDrawn_{-1000};
};

// Takes every byte, zeros included, so comparing two such strings compares the whole resources.
std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

}  // namespace

bool BuildSetup(const BuildSettings& settings, std::string& error) {
    // Every input and setting is judged before anything is written.
    ReleaseSettingsText release;
    // Gives both the settings text that goes into the setup and the version as numbers, which
    // StampVersion puts into both programs.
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
    // The uninstaller travels inside the setup and is meant for the same computers. VerifySetup
    // holds the two to the same rule.
    if (setup.Machine() != uninstaller.Machine())
        return Fail(error, settings.uninstallStub + ": built for another machine than " + settings.setupStub);

    // Filled and checked this early so that a bad version or address is reported before the
    // encoding. Only the hash changes later, and the check is then made again with the real one.
    WingetRelease winget;
    if (!settings.wingetDir.empty()) {
        winget.packageVersion = settings.version;
        winget.publisherUrl = settings.url;
        winget.installerUrl = settings.installerUrl;
        winget.architecture = setup.Is64() ? "x64" : "x86";
        // The setup's own hash is known only at the end; any well-formed one
        // stands in for it here.
        winget.installerSha256 = std::string(64, '0');
        if (!CheckWingetRelease(winget, error)) return Fail(error, "winget manifest: " + error);
    }

    // Every product file is there, and no payload would replace a resource
    // of the setup's own (a picture, the skin).
    std::vector<std::pair<uint64_t, std::string>> sizes;  // size, name
    uint64_t productBytes = 0;
    for (const ManifestEntry& e : entries) {
        if (e.isFolder) continue;
        const std::string where = settings.manifest + ": line " + std::to_string(e.line) + ": ";
        // setup holds nothing but the stub's resources at this point, so a hit is one of those.
        // The uninstaller's entry is tested as well, since its id may have been picked by
        // ReadEntries without knowledge of the stub.
        if (setup.Find(ResourceKey::Name(e.type), ResourceKey::Id(e.id)))
            return Fail(error, where + "resource " + Upper(e.type) + " " + std::to_string(e.id) +
                                   " is the setup's own");
        const fs::path source = SourcePath(settings.productDir, e.src);
        std::error_code ec;
        // The uninstaller must be absent from the folder, where every other file must be present.
        // Were both allowed, it would be unclear which of the two programs the setup should carry.
        if (IsUninstaller(e)) {
            if (fs::exists(source, ec))
                return Fail(error, source.u8string() + ": the uninstaller is made from the uninstaller stub; "
                                                       "leave it out of the product folder");
        } else if (!fs::is_regular_file(source, ec)) {
            return Fail(error, (e.line ? where : std::string()) + "no file " + source.u8string() +
                                   " in the product folder");
        } else {
            const uint64_t size = fs::file_size(source, ec);
            productBytes += size;
            sizes.emplace_back(size, e.src);
        }
    }
    // A setup Windows cannot map would fail on every machine: refused before
    // minutes of encoding. The payloads come out about as large as the files
    // at worst.
    const uint64_t limit = MaxSetupBytes(setup.Is64());
    std::error_code sizeError;
    // The stubs' own sizes are counted for what the setup holds besides the product. This is an
    // estimate from input sizes; the true size is checked after writing.
    const uint64_t stubs = fs::file_size(fs::u8path(settings.setupStub), sizeError) +
                           fs::file_size(fs::u8path(settings.uninstallStub), sizeError);
    if (productBytes + stubs > limit) {
        // Sorting through reverse iterators puts the largest first, and the message names up to
        // three: of 5, 90, 40 and 70 MB it lists 90, 70 and 40.
        std::sort(sizes.rbegin(), sizes.rend());
        std::string largest;
        for (size_t i = 0; i < sizes.size() && i < 3; ++i)
            largest += (i ? ", " : "") + sizes[i].second + " " + Megabytes(sizes[i].first);
        return Fail(error, "the product is " + Megabytes(productBytes) + "; a " + (setup.Is64() ? "64" : "32") +
                               "-bit setup can carry at most " + Megabytes(limit - stubs) +
                               ", for Windows maps the whole setup at start (largest files: " + largest + ")");
    }

    // The uninstaller: the install list inside, the release's version, signed.
    Bytes uninstallerImage;
    // One resource serves both programs: it is set in the uninstaller here and joins the setup's
    // payloads below, so the two lists are the same bytes, as VerifySetup requires.
    const Resource listResource = Payload("XML", IDR_INSTALL_LIST, Bytes(list.begin(), list.end()));
    uninstaller.Set(listResource);
    // Stamped, then signed, then encoded: the signature covers the new version, and the payload
    // and its checksum cover the signed bytes. Any other order would leave one of them speaking of
    // an older image.
    if (!StampVersion(uninstaller, release.numbers, settings.version, settings.uninstallStub, error) ||
        !Finish(uninstaller, settings.uninstallStub, settings.signing, uninstallerImage, error))
        return false;

    // Every file read and encoded on every core, a block at a time, each
    // worker writing its payloads one after another into a work file of its
    // own: memory holds a few blocks a worker, whatever the product's size.
    // The table of what each must decode to beside them.
    packer::OutputFiles outputs;
    // Points into entries, which must not grow or be reordered from here on. The position in files
    // also numbers kept, fileSums, payloads and errors.
    std::vector<const ManifestEntry*> files;
    for (const ManifestEntry& e : entries)
        if (!e.isFolder) files.push_back(&e);
    // Asked with the same file count and thread setting as ForEachInParallel below, because the
    // worker number handed to the lambda indexes spills and spillEnd.
    const unsigned workers = WorkerCount(files.size(), settings.threads);
    std::vector<std::unique_ptr<packer::NewFile>> spills;
    for (unsigned w = 0; w < workers; ++w) {
        const std::string path = outputs.Scratch(settings.out, "payloads-" + std::to_string(w), error);
        spills.push_back(std::make_unique<packer::NewFile>());
        if (path.empty() || !spills.back()->Create(path, error)) return false;
    }
    // Where each worker's next payload begins in its own file. A worker touches only its own
    // element, so no lock is needed.
    std::vector<uint64_t> spillEnd(workers, 0);
    const bool keep = !settings.keepDir.empty();
    std::vector<Bytes> kept(keep ? files.size() : 0);
    // Results are stored by file number and not in order of completion. The checksum table and the
    // resources thus come in the manifest's order, however the files fall to the workers.
    std::vector<install::PayloadSum> fileSums(files.size());
    std::vector<Resource> payloads(files.size());
    std::vector<std::string> errors(files.size());
    Progress progress(files.size(), productBytes + uninstallerImage.size());
    ForEachInParallel(
        files.size(),
        [&](size_t i, unsigned w) {
            try {
                // Declared outside the inner block so that it outlives the encoder, which holds a
                // pointer to it and sends its output there.
                EncodedStream stream(*spills[w], keep ? &kept[i] : nullptr);
                const uint64_t start = spillEnd[w];
                install::PayloadSummer summer;
                {
                    const bool isUninstaller = IsUninstaller(*files[i]);
                    const fs::path source = SourcePath(settings.productDir, files[i]->src);
                    std::error_code ec;
                    // The encoder is told the size before the first byte. An error from file_size
                    // is not judged here but after the read loop, together with the read errors.
                    const uint64_t size = isUninstaller ? uninstallerImage.size() : fs::file_size(source, ec);
                    packer::PayloadEncoder encoder(settings.codec, size, EncodedStream::Collect, &stream);
                    std::string why;
                    // The sum is taken over the plain bytes before encoding, since it is the
                    // decoded payload that gets compared with it. why stays empty unless the
                    // encoder refuses.
                    const auto feed = [&](const uint8_t* data, size_t n) {
                        summer.Add(data, n);
                        progress.Done(n, false);
                        return encoder.Add(data, n, why);
                    };
                    if (isUninstaller) {
                        feed(uninstallerImage.data(), uninstallerImage.size());
                    } else {
                        std::ifstream in(source, std::ios::binary);
                        Bytes block(size_t{1} << 20);
                        // A file of 2.5 MiB comes as 1, 1 and 0.5 MiB, and the short read sets end
                        // of file and ends the loop. A file of exactly 1 MiB needs a second read
                        // that yields 0 bytes: only that one sets end of file, which the test
                        // below relies on.
                        while (in && !Interrupted()) {
                            in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
                            if (!feed(block.data(), static_cast<size_t>(in.gcount()))) break;
                        }
                        // Interruption is asked first, as it also leaves the loop before the end
                        // of the file and would otherwise be called a read error. A loop left
                        // because the encoder refused has why set and goes on to the encoding
                        // message. A file that could not be opened never reaches its end and is
                        // reported as unreadable.
                        if (Interrupted())
                            errors[i] = "interrupted";
                        else if (ec || in.bad() || (why.empty() && !in.eof()))
                            errors[i] = "cannot read " + source.u8string();
                    }
                    // A file that changed size while read fails here (zstd
                    // was promised its size), as it should: it is not the
                    // file that was judged.
                    if (errors[i].empty() && (!why.empty() || !encoder.Finish(why)))
                        errors[i] = "cannot encode " + files[i]->src + ": " + why;
                }
                // After Finish, whose last output still lands in the stream's block. An earlier
                // error is kept, for it is the cause and this one may only follow from it.
                if (!stream.Flush() && errors[i].empty()) errors[i] = stream.error;
                // Counted for a failed file too, so that the count reaches the total and the
                // progress line is ended.
                progress.Done(0, true);
                fileSums[i] = summer.Sum();
                Resource& r = payloads[i];
                // Carries no data, only the place of its bytes: worker w's file, the offset and
                // the length. If a worker's first payload takes 700 bytes, its second starts at
                // offset 700.
                r = Payload(files[i]->type, files[i]->id, {});
                r.spilled = true;
                r.spillFile = w;
                r.spillOffset = start;
                r.spillSize = stream.written;
                spillEnd[w] = start + stream.written;
            } catch (const std::bad_alloc&) {
                // Caught inside the worker, so that running out of memory becomes this file's
                // error like any other and does not leave the lambda as an exception.
                errors[i] = "out of memory while encoding " + files[i]->src;
            }
        },
        settings.threads);
    // The first error in manifest order is reported, whichever worker failed first.
    for (const std::string& e : errors)
        if (!e.empty()) return Fail(error, e);
    install::PayloadChecksums sums;
    // Taken over the GBK bytes exactly as they go into the resource, for VerifySetup sums the
    // resource's data and compares.
    sums.SetList(install::SumOf(reinterpret_cast<const unsigned char*>(list.data()), list.size()));
    for (size_t i = 0; i < files.size(); ++i) sums.Set(files[i]->id, fileSums[i], settings.codec);
    const std::string table = sums.Format();
    if (keep) KeepPieces(settings.keepDir, entries, files, kept, list, table, release.text, uninstallerImage,
                          settings.codec, outputs);
    kept.clear();
    uint64_t payloadBytes = 0;
    // Added up before the three small resources join, and before the vector is moved away, so that
    // Summary compares files with their encoded forms only.
    for (const Resource& r : payloads) payloadBytes += r.spillSize;
    payloads.push_back(listResource);
    payloads.push_back(Payload("SUMS", IDR_PAYLOAD_CHECKSUMS, Bytes(table.begin(), table.end())));
    payloads.push_back(Payload("RELEASE", IDR_RELEASE_SETTINGS, Bytes(release.text.begin(), release.text.end())));
    setup.SetAll(std::move(payloads));
    // Works on the stub's version resource, which is still in the image beside the new payloads.
    if (!StampVersion(setup, release.numbers, settings.version, settings.setupStub, error)) return false;
    // Done here because the setup does not go through Finish. With the mark left in,
    // ReadBuiltSetup would refuse the result as a stub.
    setup.Remove(ResourceKey::Name(kStubType), ResourceKey::Id(IDR_STUB_KIND));

    // The image goes straight to its file, the payloads copied from the work
    // file; a setup to be signed goes to a work file first, for the signing
    // works on the whole image.
    const bool signs = settings.signing.Signs();
    const std::string target = signs ? outputs.Scratch(settings.out, "unsigned.exe", error)
                                     : outputs.Stage(settings.out, error);
    if (target.empty()) return false;
    uint64_t setupSize = 0;
    {
        packer::NewFile file;
        if (!file.Create(target, error)) return false;
        FileSink sink(file);
        // Called for payloads that lie in a work file. It copies at most 1 MiB at a time: 2.5 MiB
        // go in three steps, and a payload of 0 bytes in none. The offset is absolute in the
        // worker's file, so payloads may be fetched in any order.
        const SpillReader fromSpill = [&](const Resource& r, ImageSink& to, std::string& why) {
            Bytes block(static_cast<size_t>(std::min<uint64_t>(r.spillSize, uint64_t{1} << 20)));
            for (uint64_t done = 0; done < r.spillSize;) {
                if (Interrupted()) return why = "interrupted", false;
                const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), r.spillSize - done));
                if (!spills[r.spillFile]->ReadAt(r.spillOffset + done, block.data(), n, why) ||
                    !to.Append(block.data(), n))
                    return false;
                done += n;
            }
            return true;
        };
        std::string why;
        // When the file could not be written, the reason is in the sink and why may be empty,
        // hence the choice between the two.
        if (!setup.WriteTo(sink, fromSpill, why))
            return Fail(error, settings.out + ": " + (sink.error.empty() ? why : sink.error));
        // Closed before the file is opened again below for signing or hashing, so that all of its
        // bytes are there to be read. A failure on closing ends the build like a failed write.
        if (!file.Close(error)) return false;
        setupSize = sink.size;
    }
    Bytes signedImage;
    if (signs) {
        Bytes image;
        if (!packer::ReadWholeFile(target, image, error) || !SignImage(image, settings.signing, signedImage, error))
            return false;
        // Signing changes the length, so the limit is tested against the signed size.
        setupSize = signedImage.size();
    }
    // The second test of the limit, on real bytes: the first one knew neither how well the files
    // would compress nor the size of the tables and signatures.
    if (setupSize > limit)
        return Fail(error, "the setup came out at " + Megabytes(setupSize) + "; a " + (setup.Is64() ? "64" : "32") +
                               "-bit setup can be at most " + Megabytes(limit));
    progress.Summary(payloadBytes, setupSize);

    if (!settings.wingetDir.empty()) {
        Sha256Digest digest;
        // The hash must be that of the file users download, which is the signed image when there
        // is one. The work file then holds the unsigned bytes and would give another hash.
        if (signs)
            digest = Sha256(signedImage.data(), signedImage.size());
        else if (!Sha256File(target, digest, error))
            return false;
        winget.installerSha256 = HexUpper(digest);
        if (!CheckWingetRelease(winget, error)) return Fail(error, "winget manifest: " + error);
        for (const ManifestFile& file : WingetManifests(winget))
            outputs.Add((fs::u8path(settings.wingetDir) / file.name).u8string(), Bytes(file.text.begin(), file.text.end()));
    }
    // Moved only now, because the hash above still read it. An unsigned setup needs no such step,
    // as it was written to its staged file directly.
    if (signs) outputs.Add(settings.out, std::move(signedImage));
    // The last look for an interruption. Commit follows as the final step, after every check has
    // passed.
    if (Interrupted()) return Fail(error, "interrupted");
    return outputs.Commit(error);
}


namespace {

// The version resource's texts, or none when there is none to read.
std::map<std::string, std::string> VersionStrings(const PeImage& image) {
    std::map<std::string, std::string> found;
    const Resource* version = image.Find(ResourceKey::Id(16), ResourceKey::Id(1));
    std::vector<std::pair<std::string, std::string>> strings;
    // A missing or malformed resource gives an empty map, which callers then see as wrong or
    // absent versions. If a key occurs twice, the first value stays, since emplace does not
    // overwrite.
    if (version && ReadVersionStrings(version->data, strings))
        for (auto& [key, value] : strings) found.emplace(key, value);
    return found;
}

// A built setup read whole, with its install list: false with a reason
// when it is not one of ours.
bool ReadBuiltSetup(const std::string& path, PeImage& setup, std::string& list, std::string& error) {
    Bytes bytes;
    if (!packer::ReadWholeFile(path, bytes, error)) return false;
    std::string why;
    if (!PeImage::Parse(std::move(bytes), setup, why)) return Fail(error, path + ": not a setup (" + why + ")");
    const Resource* listResource = setup.Find(ResourceKey::Name("XML"), ResourceKey::Id(IDR_INSTALL_LIST));
    if (!listResource) return Fail(error, path + ": not a built setup (it carries no install list)");
    // Catches an image that has an install list but is still marked as a stub. A bare stub without
    // a list was refused just above.
    if (setup.Find(ResourceKey::Name(kStubType), ResourceKey::Id(IDR_STUB_KIND)))
        return Fail(error, path + ": a stub, not a built setup");
    list = Text(listResource->data);
    return true;
}

// A payload decoded as the installer decodes it, by the codec its
// checksum table line names.
bool DecodeWhole(install::Codec codec, const Bytes& stream, Bytes& decoded) {
    // Collects the decoder's pieces in memory. Put accepts everything, so decoding ends early only
    // for reasons in the stream itself.
    struct Append : install::DecodeSink {
        explicit Append(Bytes& o) : out(o) {}
        bool Put(const unsigned char* data, size_t size) override {
            out.insert(out.end(), data, data + size);
            return true;
        }
        Bytes& out;
    } sink(decoded);
    decoded.clear();
    // Anything but Complete counts as failure, and out may then hold the part decoded so far.
    // VerifySetup skips the payload in that case.
    return install::DecodePayload(codec, stream.data(), stream.size(), sink) == install::Decoded::Complete;
}

bool HasCertificateTable(const Bytes& image) {
    std::string why;
    // The reason is dropped, because ListSetup wants only yes or no.
    return CheckSignature(image, "", why);
}

}  // namespace

bool VerifySetup(const std::string& setupPath, const std::string& productDir, const std::string& manifest,
                 const VerifyOptions& options, std::vector<Difference>& differences, std::string& error) {
    // Findings about the setup go into differences and the check goes on, so one run shows them
    // all. False is kept for what prevents the comparison, such as an unreadable manifest or
    // folder; true with a filled list means the setup does not match.
    differences.clear();
    std::vector<ManifestEntry> expected;
    std::string expectedList;
    if (!ReadEntries(manifest, expected, expectedList, error)) return false;
    PeImage setup;
    std::string list, why;
    if (!ReadBuiltSetup(setupPath, setup, list, error)) return false;
    // Both lists come out of ReadEntries, so a byte comparison is enough. After a mismatch the
    // setup's own list is used, for it is the one that names what the setup carries.
    if (list != expectedList) differences.push_back({"wrong list", "the install list is not the manifest's"});

    install::PayloadChecksums sums;
    const Resource* table = setup.Find(ResourceKey::Name("SUMS"), ResourceKey::Id(IDR_PAYLOAD_CHECKSUMS));
    if (!table || !sums.Parse(reinterpret_cast<const char*>(table->data.data()), table->data.size()))
        differences.push_back({"damaged", "the checksum table is missing or malformed"});
    else if (!sums.List() || !(*sums.List() == install::SumOf(reinterpret_cast<const unsigned char*>(list.data()),
                                                              list.size())))
        differences.push_back({"damaged", "the install list's checksum disagrees (the installer refuses this setup)"});

    // The release settings as the installer reads them, and the version
    // resource beside them.
    install::ReleaseSettings release;
    const Resource* releaseResource = setup.Find(ResourceKey::Name("RELEASE"), ResourceKey::Id(IDR_RELEASE_SETTINGS));
    if (!releaseResource || !install::ParseReleaseSettings(Text(releaseResource->data), release, why))
        differences.push_back({"release", "the release settings are missing or malformed"});
    // Version and address are compared only when the caller gave them.
    if (!options.version.empty() && release.version != options.version)
        differences.push_back({"release", "the version is " + release.version + ", not " + options.version});
    if (!options.url.empty() && release.url != options.url)
        differences.push_back({"release", "the web address is " + release.url + ", not " + options.url});
    const auto setupStrings = VersionStrings(setup);
    // Without a version from the caller the setup is held to its own settings: if those say 2.1,
    // its version resource and its uninstaller must say 2.1 as well.
    const std::string wantVersion = !options.version.empty() ? options.version : release.version;
    for (const char* key : {"FileVersion", "ProductVersion"}) {
        const auto found = setupStrings.find(key);
        if (found == setupStrings.end() || found->second != wantVersion)
            differences.push_back({"version", std::string("the setup's ") + key + " is not " + wantVersion});
    }
    if (options.requireSigned && !CheckSignature(setup.Image(), options.osslsigncode, why))
        differences.push_back({"unsigned", setupPath + " (" + why + ")"});

    // What the folder holds, by the install list's spelling (names ignore case).
    std::map<std::string, std::string> folder;  // upper-cased "\A\B" -> "\A\B"
    std::error_code ec;
    const fs::path root = fs::u8path(productDir);
    if (!fs::is_directory(root, ec)) return Fail(error, productDir + ": not a folder");
    // Uses the error code form throughout, so that an unreadable folder ends the loop and is
    // reported below instead of throwing.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // Brings a path into the install list's form: Bin/x.dll below the root becomes \Bin\x.dll.
        // SourcePath later undoes exactly this.
        std::string name = "\\" + fs::relative(it->path(), root, ec).u8string();
        std::replace(name.begin(), name.end(), '/', '\\');
        folder[framework::UpperForNames(name)] = name;
    }
    if (ec) return Fail(error, productDir + ": cannot list: " + ec.message());

    TiXmlDocument doc;
    install::ParseInstallList(doc, list.data(), list.size());
    bool uninstallerFound = false;
    for (const install::InstallEntry& e : install::ReadInstallEntries(doc)) {
        if (e.kind != install::InstallEntry::Kind::File) continue;
        const Resource* payload = setup.Find(ResourceKey::Name(e.type), ResourceKey::Id(e.id));
        Bytes decoded;
        if (!payload || !DecodeWhole(sums.CodecOf(e.id), payload->data, decoded)) {
            differences.push_back({"damaged", e.src + " (its payload is missing or does not decode)"});
            continue;
        }
        const install::PayloadSum* sum = sums.Find(e.id);
        // Skipped when the table holds no sum for the list, as after a failed parse: that was
        // reported once already and would otherwise be repeated for every file.
        if (sums.List() && (!sum || !(*sum == install::SumOf(decoded.data(), decoded.size()))))
            differences.push_back({"damaged", e.src + " (the checksum table disagrees)"});
        // Handled apart because the build makes this file and the product folder has none to
        // compare with. Each way out of this branch continues the loop, or the file would be
        // reported as extra below.
        if (Upper(e.src) == Upper(install::kUninstaller)) {
            // Made from our stub: the same machine, this list, this version.
            uninstallerFound = true;
            PeImage embedded;
            // Moves the decoded bytes away, which is why the checksum was tested first.
            if (!PeImage::Parse(std::move(decoded), embedded, why)) {
                differences.push_back({"uninstaller", e.src + " is not a program (" + why + ")"});
                continue;
            }
            const auto strings = VersionStrings(embedded);
            // A missing text reads as empty and so fails the comparisons below without a test of
            // its own.
            const auto value = [&](const char* key) {
                const auto found = strings.find(key);
                return found == strings.end() ? std::string() : found->second;
            };
            if (value("InternalName") != "Uninstall" || value("CompanyName") != "Kelvo" ||
                embedded.Machine() != setup.Machine())
                differences.push_back({"uninstaller", e.src + " is not a Kelvo uninstaller for this machine"});
            const Resource* inner = embedded.Find(ResourceKey::Name("XML"), ResourceKey::Id(IDR_INSTALL_LIST));
            if (!inner || Text(inner->data) != list)
                differences.push_back({"uninstaller", e.src + " does not carry this install list"});
            if (value("FileVersion") != wantVersion || value("ProductVersion") != wantVersion)
                differences.push_back({"uninstaller", e.src + " is of version " + value("FileVersion") + ", not " +
                                                          wantVersion});
            if (options.requireSigned && !CheckSignature(embedded.Image(), options.osslsigncode, why))
                differences.push_back({"unsigned", e.src + " (" + why + ")"});
            continue;
        }
        const auto found = folder.find(framework::UpperForNames(e.src));
        // An entry listed twice ends here the second time, for the first match removed it from the
        // map.
        if (found == folder.end()) {
            differences.push_back({"extra", e.src + " (in the setup, not in the product folder)"});
            continue;
        }
        // Copied before the erase, which would leave found pointing at nothing.
        const std::string name = found->second;
        folder.erase(found);
        Bytes original;
        // A file that was listed but cannot be read ends the check with an error, since nothing
        // can then be said about whether it differs.
        if (!packer::ReadWholeFile(SourcePath(productDir, name).u8string(), original, error)) return false;
        if (original != decoded) differences.push_back({"different", e.src});
    }
    if (!uninstallerFound) differences.push_back({"uninstaller", "the setup carries no " + std::string(install::kUninstaller)});
    for (const auto& [key, name] : folder)
        differences.push_back({"missing", name + " (in the product folder, not in the setup)"});
    return true;
}

// Reads the tables only and decodes no payload, so it says what the setup claims to carry; whether
// that is true is for VerifySetup. Files are appended to contents, so the caller should pass an
// empty one.
bool ListSetup(const std::string& path, SetupContents& contents, std::string& error) {
    PeImage setup;
    std::string list, why;
    if (!ReadBuiltSetup(path, setup, list, error)) return false;
    install::PayloadChecksums sums;
    const Resource* table = setup.Find(ResourceKey::Name("SUMS"), ResourceKey::Id(IDR_PAYLOAD_CHECKSUMS));
    // Here a bad table ends the listing, where VerifySetup notes it and goes on: the sizes and
    // checksums to be shown come from it.
    if (!table || !sums.Parse(reinterpret_cast<const char*>(table->data.data()), table->data.size()))
        return Fail(error, path + ": damaged (the checksum table is missing or malformed)");
    install::ReleaseSettings release;
    const Resource* releaseResource = setup.Find(ResourceKey::Name("RELEASE"), ResourceKey::Id(IDR_RELEASE_SETTINGS));
    // Unreadable release settings are no error here; version and address are simply left as the
    // caller passed them in.
    if (releaseResource && install::ParseReleaseSettings(Text(releaseResource->data), release, why)) {
        contents.version = release.version;
        contents.url = release.url;
    }
    const auto strings = VersionStrings(setup);
    if (const auto found = strings.find("FileVersion"); found != strings.end()) contents.fileVersion = found->second;
    contents.is64 = setup.Is64();
    contents.isSigned = HasCertificateTable(setup.Image());
    TiXmlDocument doc;
    install::ParseInstallList(doc, list.data(), list.size());
    for (const install::InstallEntry& e : install::ReadInstallEntries(doc)) {
        if (e.kind != install::InstallEntry::Kind::File) continue;
        CarriedFile f;
        f.src = e.src;
        // The size is that of the decoded file, for the build sums the bytes before encoding. A
        // file the table does not know is still listed, with the size and checksum CarriedFile
        // starts with.
        if (const install::PayloadSum* sum = sums.Find(e.id)) {
            f.size = sum->size;
            f.crc = sum->crc;
        }
        contents.files.push_back(f);
    }
    return true;
}

}  // namespace builder
