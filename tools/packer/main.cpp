// packer: turns files into payload streams and back.
//   packer compress IN OUT
//   packer decompress IN OUT
#include <cstdio>
#include <cstring>
#include <string>

#include "PayloadFile.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: packer compress IN OUT\n"
                 "       packer decompress IN OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    const std::string command = argv[1];
    std::string error;
    bool ok;
    if (command == "compress")
        ok = packer::CompressFile(argv[2], argv[3], error);
    else if (command == "decompress")
        ok = packer::DecompressFile(argv[2], argv[3], error);
    else
        return Usage();
    if (!ok) {
        std::fprintf(stderr, "packer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
