/*
 * Reads whole files and writes new ones under another name before they take the place of the old.
 * WriteFileAtomically does this for one file, with a temporary beside it. OutputFiles does it for
 * a group: Stage, Scratch and Add prepare the work, and Commit moves the results from private
 * folders to their destinations. Without a successful Commit the destructor clears the private
 * folders and any empty folders made on the way. NewFile is a separate building block, a file that
 * must not exist yet and can be read and written at offsets.
 */
#include "FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "Text.h"
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace packer {
namespace {

// Reads errno, so it has to be called before anything else can change it.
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

// The result is ignored, as this is cleanup after a failure that is reported on its own.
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
        // Callers read errno on both platforms, so the Windows code is translated. EEXIST matters
        // most: it makes CreateUniqueBeside try another name.
        errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
                : code == ERROR_ACCESS_DENIED                             ? EACCES
                                                                          : ENOENT;
        return -1;
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both; the
    // handle is closed directly only if this fails. _O_BINARY keeps newline bytes from being
    // translated.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (fd < 0) CloseHandle(file);
    return fd;
#else
    // The mode 0666 is cut down by the umask, as for any ordinary new file. O_CLOEXEC keeps the
    // descriptor out of programs started later.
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
        // Nine characters, sixteen hex digits and the ending zero make 26, which fits the 32 of
        // suffix.
        std::snprintf(suffix, sizeof suffix, ".partial-%08x%08x", random(), random());
        temp = path + suffix;
        const int fd = CreateNew(temp);
        if (fd < 0) {
            // Just a taken name is worth another try; a missing folder or a denied access would
            // fail the same way each time.
            if (errno == EEXIST) continue;
            return nullptr;
        }
        // From here the stream owns the descriptor, so fclose closes both. If no stream could be
        // made, the descriptor and the empty file are cleaned up by hand.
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

// Both calls work within one file system, which is why temporary files are made beside their
// destination or in a folder next to it, and not in the system's temporary folder.
bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // rename() on Windows refuses an existing target.
    return MoveFileExW(framework::Wide(from).c_str(), framework::Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Writes and flushes to disk a file made new at path.
bool WriteNew(const std::string& path, const std::vector<unsigned char>& data) {
    const int fd = CreateNew(path);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        // In pieces: a write's count is an int on Windows.
        const size_t piece = std::min<size_t>(data.size() - done, size_t{1} << 30);
        const auto n = write(fd, data.data() + done, static_cast<unsigned>(piece));
        if (n <= 0) {
            // A write that moves nothing sets no errno, so one is supplied for the caller's
            // message.
            if (n == 0) errno = EIO;
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
#ifdef _WIN32
    const bool flushed = _commit(fd) == 0;
#else
    const bool flushed = fsync(fd) == 0;
#endif
    // close can overwrite errno, so the value from the flush is kept and put back if the flush was
    // what failed. The descriptor is closed in either case.
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (!flushed) errno = saved;
    return flushed && closed;
}

// A folder of our own in parent, under a name no one could have chosen
// first; empty on failure, with errno.
std::string MakePrivateFolder(const std::string& parent) {
#ifdef _WIN32
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, ".kelvo-build-%08x%08x", random(), random());
        const std::string folder = (std::filesystem::u8path(parent) / name).u8string();
        // Creating the folder is itself the test for a free name: there is no gap between looking
        // and making in which another process could take it.
        if (CreateDirectoryW(framework::Wide(folder).c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
            return {};
        }
    }
    errno = EEXIST;
    return {};
#else
    // mkdtemp overwrites the six X characters in place, so the string must be writable, and it
    // makes the folder with access for the owner alone.
    std::string folder = (std::filesystem::path(parent) / ".kelvo-build-XXXXXX").string();
    return mkdtemp(folder.data()) ? folder : std::string();
#endif
}

#ifndef _WIN32
// A rename is on disk once its folder is.
void FlushFolder(const std::string& folder) {
    // Best effort: the renames are already done, so a failure here is not reported.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
#endif

}  // namespace

// Closes a file that was not closed through Close, without reporting errors. The file itself stays
// on disk.
NewFile::~NewFile() {
#ifdef _WIN32
    if (handle_) CloseHandle(handle_);
#else
    if (fd_ >= 0) close(fd_);
#endif
}

#ifdef _WIN32
namespace {
std::string WindowsReason(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": Windows error " + std::to_string(GetLastError());
}
}  // namespace

bool NewFile::Create(const std::string& path, std::string& error) {
    path_ = path;
    const HANDLE h = CreateFileW(framework::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error = WindowsReason("cannot create", path), false;
    // Stored after the test because INVALID_HANDLE_VALUE is not null, and the destructor would
    // take it for an open handle.
    handle_ = h;
    return true;
}

bool NewFile::Append(const void* data, size_t size, std::string& error) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // needs at least three calls.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, size_t{1} << 30));
        DWORD done = 0;
        if (!WriteFile(handle_, p, piece, &done, nullptr) || done == 0)
            return error = WindowsReason("cannot write", path_), false;
        p += done;
        size -= done;
    }
    return true;
}

namespace {
// A read or write at an offset: a handle opened without overlapped I/O still
// takes the offset from OVERLAPPED, and each call stands alone.
bool AtOffset(HANDLE h, bool write, uint64_t offset, char* p, size_t size) {
    while (size > 0) {
        OVERLAPPED at{};
        // The 64-bit offset is split in halves: 0x100000010 becomes 0x10 here and 1 in OffsetHigh.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, size_t{1} << 30));
        DWORD done = 0;
        // Moving no bytes counts as failure, so a read that meets the end of the file early is an
        // error and the loop cannot spin.
        if (!(write ? WriteFile(h, p, piece, &done, &at) : ReadFile(h, p, piece, &done, &at)) || done == 0)
            return false;
        p += done;
        size -= done;
        offset += done;
    }
    return true;
}
}  // namespace

bool NewFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string& error) {
    // The const_cast is there because AtOffset serves both directions; with write set it only
    // reads from the buffer.
    if (AtOffset(handle_, true, offset, const_cast<char*>(static_cast<const char*>(data)), size)) return true;
    return error = WindowsReason("cannot write", path_), false;
}

bool NewFile::ReadAt(uint64_t offset, void* data, size_t size, std::string& error) const {
    if (AtOffset(handle_, false, offset, static_cast<char*>(data), size)) return true;
    return error = WindowsReason("cannot read", path_), false;
}

bool NewFile::Close(std::string& error) {
    const bool flushed = FlushFileBuffers(handle_) != 0;
    const bool closed = CloseHandle(handle_) != 0;
    // Cleared so that the destructor does not close the handle a second time.
    handle_ = nullptr;
    if (!flushed || !closed) return error = WindowsReason("cannot write", path_), false;
    return true;
}
#else
bool NewFile::Create(const std::string& path, std::string& error) {
    path_ = path;
    // Opened for reading as well, since ReadAt reads back through the same descriptor.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return error = Reason("cannot create", path), false;
    return true;
}

namespace {
// Every byte through call(p, n, offset), which returns what one system call
// moved; false with errno.
template <typename Call>
bool Whole(char* p, size_t size, uint64_t offset, Call call) {
    while (size > 0) {
        const ssize_t n = call(p, size, offset);
        if (n <= 0) {
            // A signal arrived before any byte moved, so the same call is simply made again.
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = EIO;  // a read past the end: shorter than was written
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}
}  // namespace

bool NewFile::Append(const void* data, size_t size, std::string& error) {
    const int fd = fd_;
    // The offset is unused here: write goes on from the descriptor's own position, so 0 is just a
    // filler.
    if (Whole(const_cast<char*>(static_cast<const char*>(data)), size, 0,
              [fd](char* p, size_t n, uint64_t) { return write(fd, p, n); }))
        return true;
    return error = Reason("cannot write", path_), false;
}

bool NewFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string& error) {
    const int fd = fd_;
    // pwrite leaves the descriptor's position alone, so earlier bytes can be filled in without
    // disturbing where the next Append goes.
    if (Whole(const_cast<char*>(static_cast<const char*>(data)), size, offset,
              [fd](char* p, size_t n, uint64_t at) { return pwrite(fd, p, n, static_cast<off_t>(at)); }))
        return true;
    return error = Reason("cannot write", path_), false;
}

bool NewFile::ReadAt(uint64_t offset, void* data, size_t size, std::string& error) const {
    const int fd = fd_;
    if (Whole(static_cast<char*>(data), size, offset,
              [fd](char* p, size_t n, uint64_t at) { return pread(fd, p, n, static_cast<off_t>(at)); }))
        return true;
    return error = Reason("cannot read", path_), false;
}

bool NewFile::Close(std::string& error) {
    const bool flushed = fsync(fd_) == 0;
    const int saved = errno;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!flushed) errno = saved;
    if (!flushed || !closed) return error = Reason("cannot write", path_), false;
    return true;
}
#endif

OutputFiles::~OutputFiles() {
    // Also covers a Commit that failed. Destinations it had already replaced keep their new
    // contents, as Undo does not touch them.
    if (!committed_) Undo();
}

// The data is held in memory, and nothing reaches the disk until Commit.
void OutputFiles::Add(std::string path, std::vector<unsigned char> data) {
    File f;
    f.path = std::move(path);
    f.data = std::move(data);
    files_.push_back(std::move(f));
}

void OutputFiles::Undo() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // The private folders go first, because a folder made for the output can be removed only when
    // it is empty. made_ lists outer folders before inner ones, so it is walked backwards.
    for (const auto& [folder, privateFolder] : folders_) fs::remove_all(fs::u8path(privateFolder), ignored);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(fs::u8path(*it), ignored);  // only if empty
    folders_.clear();
    made_.clear();
}

std::string OutputFiles::PrivateFolderFor(const std::string& destination, std::string& error) {
    namespace fs = std::filesystem;
    fs::path folder = fs::u8path(destination).parent_path();
    // A bare name such as "setup.exe" has no parent path and belongs to the current folder.
    if (folder.empty()) folder = ".";
    for (const auto& [known, privateFolder] : folders_)
        if (known == folder.u8string()) return privateFolder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::vector<std::string> missing;
        // Collected before create_directories runs, since afterwards new folders look like old
        // ones. For a/b/c with only a present this gives a/b/c, a/b, and made_ receives them
        // reversed. The break stops at a root, which is its own parent.
        for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p.u8string());
            if (p == p.parent_path()) break;
        }
        fs::create_directories(folder, ec);
        if (ec) return error = "cannot make the folder " + folder.u8string() + ": " + ec.message(), std::string();
        made_.insert(made_.end(), missing.rbegin(), missing.rend());
    }
    const std::string privateFolder = MakePrivateFolder(folder.u8string());
    if (privateFolder.empty()) return error = Reason("cannot make a private folder in", folder.u8string()), privateFolder;
    folders_.emplace_back(folder.u8string(), privateFolder);
    return privateFolder;
}

// The caller writes the file at the returned path before Commit, which then only moves it. The
// number is the entry's place in files_, so the third entry gets staged-2 and names cannot clash.
std::string OutputFiles::Stage(const std::string& destination, std::string& error) {
    const std::string folder = PrivateFolderFor(destination, error);
    if (folder.empty()) return folder;
    File f;
    f.path = destination;
    f.staged = (std::filesystem::u8path(folder) / ("staged-" + std::to_string(files_.size()))).u8string();
    f.written = true;
    files_.push_back(f);
    return f.staged;
}

// The path is not entered in files_, so whatever is put there vanishes with the private folder.
// The name must not look like staged-0 or file-0, which Stage and Commit use in the same folder.
std::string OutputFiles::Scratch(const std::string& destination, const std::string& name, std::string& error) {
    const std::string folder = PrivateFolderFor(destination, error);
    return folder.empty() ? folder : (std::filesystem::u8path(folder) / name).u8string();
}

bool OutputFiles::Commit(std::string& error) {
    // All added data is written and flushed before the first destination is replaced, so a full
    // disk shows while the earlier outputs are still untouched.
    for (size_t i = 0; i < files_.size(); ++i) {
        File& f = files_[i];
        if (f.written) continue;
        const std::string folder = PrivateFolderFor(f.path, error);
        if (folder.empty()) return false;
        f.staged = (std::filesystem::u8path(folder) / ("file-" + std::to_string(i))).u8string();
        if (!WriteNew(f.staged, f.data)) return error = Reason("cannot write", f.path), false;
        // Frees the memory at once, so large outputs do not all stay loaded until the end.
        f.data = {};
        f.written = true;
    }
    for (const File& f : files_) {
        if (!ReplaceFile(f.staged, f.path)) return error = Reason("cannot replace", f.path), false;
    }
#ifndef _WIN32
    for (const auto& [folder, privateFolder] : folders_) FlushFolder(folder);
#endif
    committed_ = true;
    // The folders made for the outputs now hold them and are to stay.
    made_.clear();
    // The private folders, with what work files they hold.
    std::error_code ignored;
    for (const auto& [folder, privateFolder] : folders_)
        std::filesystem::remove_all(std::filesystem::u8path(privateFolder), ignored);
    return true;
}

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
        // Offers all the spare room, or 64 KiB more when there is none. With 1001 bytes reserved
        // for a 1000-byte file, the first read gets 1000 and the second, into the last byte, gets
        // 0 and ends the loop.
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
    // Empty data skips the write, as its pointer may be null; an empty file is still made.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands on the left so that it runs even after a failed write. It also flushes the
    // buffer, so a full disk may show up only here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        error = Reason("cannot write", path);
        Remove(temp);
        return false;
    }
    // Up to this step the old file is untouched. If it cannot be replaced, the message is made
    // before Remove, which could change errno.
    if (!ReplaceFile(temp, path)) {
        error = Reason("cannot replace", path);
        Remove(temp);
        return false;
    }
    return true;
}

}  // namespace packer
