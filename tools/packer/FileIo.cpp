#include "FileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "Text.h"
#endif

namespace packer {
namespace {

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Paths are UTF-8; Windows opens them by their UTF-16 names, so that a
// Chinese file name works whatever the machine's code page.
std::FILE* Open(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(framework::Wide(path).c_str(), framework::Wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

void Remove(const std::string& path) {
#ifdef _WIN32
    _wremove(framework::Wide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // rename() on Windows refuses an existing target.
    return MoveFileExW(framework::Wide(from).c_str(), framework::Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& data, std::string& error) {
    std::FILE* f = Open(path, "rb");
    if (!f) {
        error = Reason("cannot open", path);
        return false;
    }
    data.clear();
    // Read straight into a buffer of the file's size: growing it block by
    // block would copy a large file many times over.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        // One byte more: the read that finds the end needs no new buffer.
        if (size > 0) data.reserve(static_cast<size_t>(size) + 1);
        std::rewind(f);
    }
    for (size_t n = 1; n > 0;) {
        const size_t at = data.size();
        data.resize(data.capacity() > at ? data.capacity() : at + (size_t{1} << 16));
        n = std::fread(data.data() + at, 1, data.size() - at, f);
        data.resize(at + n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = Reason("cannot read", path);
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& data,
                         std::string& error) {
    const std::string temp = path + ".partial";
    std::FILE* f = Open(temp, "wb");
    if (!f) {
        error = Reason("cannot create", path);
        return false;
    }
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        error = Reason("cannot write", path);
        Remove(temp);
        return false;
    }
    if (!ReplaceFile(temp, path)) {
        error = Reason("cannot replace", path);
        Remove(temp);
        return false;
    }
    return true;
}

}  // namespace packer
