// packer: turns files into payload streams and back, for the tests' own
// fixtures. A product becomes a setup through kelvo-build alone, which reads
// manifests.
//   packer compress [--codec zstd] IN OUT
//   packer decompress [--codec zstd] IN OUT
//   packer sums OUT LIST.xml ID=FILE...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ChecksumFile.h"
#include "PayloadFile.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: packer compress [--codec huffman|zstd] IN OUT\n"
                 "       packer decompress [--codec huffman|zstd] IN OUT\n"
                 "       packer sums OUT LIST.xml ID=FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    install::Codec codec = install::Codec::Huffman;
    if (command != "sums" && argc == 6 && std::strcmp(argv[2], "--codec") == 0) {
        if (std::strcmp(argv[3], "huffman") != 0 && !install::ParseCodecWord(argv[3], codec)) return Usage();
        argv += 2;
        argc -= 2;
    }
    std::string error;
    bool ok;
    if (command == "sums" && argc >= 4)
        ok = packer::WriteChecksums(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc), error);
    else if (argc != 4)
        return Usage();
    else if (command == "compress")
        ok = packer::CompressFile(argv[2], argv[3], error, codec);
    else if (command == "decompress")
        ok = packer::DecompressFile(argv[2], argv[3], error, codec);
    else
        return Usage();
    if (!ok) {
        std::fprintf(stderr, "packer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
