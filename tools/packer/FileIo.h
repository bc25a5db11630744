// Small file helpers shared by the packer's commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace packer {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& data, std::string& error);
// Writes into a new file of its own in OUT's folder (a name no one could
// plant a link at first), then puts it in OUT's place; OUT itself, even a
// link, is replaced, never written through.
bool WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& data,
                         std::string& error);

// A file made new under a name no one else has (exclusive create; a link
// there is refused), written in order or at given offsets, read back at
// offsets. WriteAt and ReadAt may be called from several threads at once.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();
    bool Create(const std::string& path, std::string& error);
    bool Append(const void* data, size_t size, std::string& error);
    bool WriteAt(uint64_t offset, const void* data, size_t size, std::string& error);
    bool ReadAt(uint64_t offset, void* data, size_t size, std::string& error) const;
    // Flushed to disk and closed.
    bool Close(std::string& error);

private:
    std::string path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Files written as a whole or not at all. Each goes first into a private
// folder made beside its destination (so that the move is a rename on one
// volume), is flushed to disk there, and all are moved into place only once
// every one is written. On a failure before that, or when Commit is never
// reached, nothing of them is left and every earlier file at a destination
// stays as it was.
class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    ~OutputFiles();
    // A file to be written from memory at Commit.
    void Add(std::string path, std::vector<unsigned char> data);
    // A file the caller writes (and flushes) itself at the returned path, in
    // the private folder beside destination; moved into place at Commit.
    // Empty with a reason when the folder cannot be made.
    std::string Stage(const std::string& destination, std::string& error);
    // A work file beside destination's private folder, never moved: gone
    // with the folder.
    std::string Scratch(const std::string& destination, const std::string& name, std::string& error);
    bool Commit(std::string& error);

private:
    std::string PrivateFolderFor(const std::string& destination, std::string& error);
    void Undo();
    struct File {
        std::string path;
        std::vector<unsigned char> data;
        std::string staged;  // where it is written before the move
        bool written = false;
    };
    std::vector<File> files_;
    std::vector<std::pair<std::string, std::string>> folders_;  // destination folder, private folder in it
    std::vector<std::string> made_;                           // destination folders that were not there
    bool committed_ = false;
};

}  // namespace packer
