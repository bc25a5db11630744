/*
 * Sums the list file and each payload, then writes the formatted table in one atomic step. Any
 * unreadable file or malformed pair ends the work before the output is touched, so an earlier
 * table stays as it was.
 */
#include "ChecksumFile.h"

#include <cstdlib>
#include <vector>

#include "FileIo.h"
#include "payload/PayloadChecksums.h"

namespace packer {
namespace {

std::vector<unsigned char> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

bool AddFileSum(install::PayloadChecksums& sums, uint16_t id, const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    sums.Set(id, install::SumOf(bytes.data(), bytes.size()));
    return true;
}

void SetListSum(install::PayloadChecksums& sums, const std::string& xml) {
    sums.SetList(install::SumOf(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()));
}

}  // namespace

bool WriteChecksums(const std::string& out, const std::string& list, const std::vector<std::string>& payloads,
                    std::string& error) {
    install::PayloadChecksums sums;
    std::vector<unsigned char> xml;
    if (!ReadWholeFile(list, xml, error)) return false;
    SetListSum(sums, std::string(xml.begin(), xml.end()));
    for (const std::string& pair : payloads) {
        const size_t equals = pair.find('=');
        const std::string number = pair.substr(0, equals == std::string::npos ? 0 : equals);
        const unsigned long id = number.empty() ? 0 : std::strtoul(number.c_str(), nullptr, 10);
        // The number must print back as it was written: "7=a.bin" passes, while "07=a.bin" and
        // "7x=a.bin" both parse to 7 and are refused. With 0 and values above 65535 refused too,
        // the cast to uint16_t below loses nothing.
        if (equals == std::string::npos || id == 0 || id > 0xFFFF || std::to_string(id) != number) {
            error = "'" + pair + "' is not <id>=<file>";
            return false;
        }
        if (!AddFileSum(sums, static_cast<uint16_t>(id), pair.substr(equals + 1), error)) return false;
    }
    return WriteFileAtomically(out, Bytes(sums.Format()), error);
}

}  // namespace packer
