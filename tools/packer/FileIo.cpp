#include "FileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "Text.h"
#else
#include <fcntl.h>
#include <unistd.h>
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

// A descriptor of a file made new at path, or -1 with errno (EEXIST when
// the name is taken, by a link too).
int CreateNew(const std::string& path) {
#ifdef _WIN32
    const HANDLE file = CreateFileW(framework::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
                : code == ERROR_ACCESS_DENIED                             ? EACCES
                                                                          : ENOENT;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (fd < 0) CloseHandle(file);
    return fd;
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

// A file made new under a name no one could have chosen first, or nullptr.
// An output folder may be shared: a name known in advance could already be
// a link to another file, and a plain open would write through it.
std::FILE* CreateUniqueBeside(const std::string& path, std::string& temp) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".partial-%08x%08x", random(), random());
        temp = path + suffix;
        const int fd = CreateNew(temp);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* f = fdopen(fd, "wb");
        if (!f) {
            close(fd);
            Remove(temp);
        }
        return f;
    }
    errno = EEXIST;
    return nullptr;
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
    std::string temp;
    std::FILE* f = CreateUniqueBeside(path, temp);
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
