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

}  // namespace packer
