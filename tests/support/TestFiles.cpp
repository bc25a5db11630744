/*
 * Gives tests a temporary folder, whole-file reads and writes, a sample of real PE files and a
 * polling wait. TempDir owns its folder from constructor to destructor, so paths from File are
 * good only while it lives. ReadFile and WriteFile report no error: an unreadable file reads as
 * empty, so a test that depends on a write has to check it.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        const fs::path p = fs::temp_directory_path() / ("kelvo-test-" + std::to_string(rd()));
        // False means the name was taken, and another number is tried, so the folder is always new
        // and empty. Other errors throw.
        if (fs::create_directory(p)) {
            path_ = p.string();
            return;
        }
    }
}

namespace {

// One pass, every error ignored: std::filesystem::remove_all loops for ever
// under Wine on an entry another process is deleting at the same moment.
void RemoveTree(const fs::path& path) {
    std::error_code ec;
    // Looks at the entry itself, so a link seen as one is removed without entering its target.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return;
    if (fs::is_directory(status)) {
        // The children are listed in full first, so that deleting them does not disturb the
        // iteration.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        for (const fs::path& child : children) RemoveTree(child);
    } else {
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);  // read-only files too
    }
    // Not recursive: a folder in which something could not be deleted stays.
    fs::remove(path, ec);
}

}  // namespace

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::File(const std::string& name) const {
    // An absolute name would replace the folder instead of being placed in it.
    return (fs::path(path_) / name).string();
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

bool FileExists(const std::string& path) {
    return fs::exists(path);
}

std::vector<std::string> PeCorpus(size_t maxBytes) {
    const char* dir = std::getenv("KELVO_PE_CORPUS");
    if (!dir || !*dir) return {};
    std::string root = dir;
#ifdef _WIN32
    if (root[0] == '/') root = "Z:" + root;  // Wine maps the Unix root to Z:
#endif
    std::vector<fs::path> all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        // The comparison is case-sensitive: a file ending in .DLL is left out.
        const auto ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".dll" || ext == ".exe")) all.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes every run pick the same files.
    std::sort(all.begin(), all.end());
    // Every seventh file: a spread of sizes and kinds without reading them all.
    std::vector<std::string> picked;
    size_t total = 0;
    for (size_t i = 0; i < all.size(); i += 7) {
        const auto size = static_cast<size_t>(fs::file_size(all[i], ec));
        // A file too large for what remains is skipped and the search goes on: with a limit of
        // 100, sizes 60, 50 and 30 give 60 and 30.
        if (ec || total + size > maxBytes) continue;
        total += size;
        picked.push_back(all[i].string());
    }
    return picked;
}

std::string PeCorpusMissing(const std::vector<std::string>& picked) {
    if (!picked.empty()) return {};
    const char* dir = std::getenv("KELVO_PE_CORPUS");
    const std::string how = "; ctest sets it to Wine's Windows DLLs (by default "
                            "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows), which scripts/setup.sh installs with wine64";
    if (!dir || !*dir) return "KELVO_PE_CORPUS is not set" + how;
    return std::string("no .dll or .exe file in ") + dir + " (KELVO_PE_CORPUS)" + how;
}

std::string Hex(const std::vector<unsigned char>& bytes) {
    std::string out;
    // Two digits and the closing null fit; the bytes 10 and 255 become "0AFF".
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Asks once more, as the state may have come about since the last check. The condition is
        // thus called at least once, even with a limit of zero, and must bear being called
        // repeatedly.
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testing_support
