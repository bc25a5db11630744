// packer sums: the checksum table for payloads made one by one (the tests'
// own fixtures). A product's setup, list and table come from kelvo-build.
#pragma once

#include <string>
#include <vector>

namespace packer {

// The table of the list file and "<id>=<original file>" pairs, into out.
bool WriteChecksums(const std::string& out, const std::string& list, const std::vector<std::string>& payloads,
                    std::string& error);

}  // namespace packer
