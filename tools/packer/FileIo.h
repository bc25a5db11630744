// Small file helpers shared by the packer's commands.
#pragma once

#include <string>
#include <vector>

namespace packer {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& data, std::string& error);
// Writes under a temporary name in OUT's folder, then replaces OUT.
bool WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& data,
                         std::string& error);

}  // namespace packer
