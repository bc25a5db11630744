// Small file helpers shared by the packer's commands.
#pragma once

#include <string>
#include <vector>

namespace packer {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& data, std::string& error);
// Writes into a new file of its own in OUT's folder (a name no one could
// plant a link at first), then puts it in OUT's place; OUT itself, even a
// link, is replaced, never written through.
bool WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& data,
                         std::string& error);

// Files written as a whole or not at all. Each goes first into a private
// folder made beside its destination (so that the move is a rename on one
// volume), is flushed to disk there, and all are moved into place only once
// every one is written. On a failure before that, nothing of them is left and
// every earlier file at a destination stays as it was.
class OutputFiles {
public:
    void Add(std::string path, std::vector<unsigned char> data);
    bool Commit(std::string& error);

private:
    struct File {
        std::string path;
        std::vector<unsigned char> data;
    };
    std::vector<File> files_;
};

}  // namespace packer
