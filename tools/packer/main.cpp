// packer: turns files into payload streams and back.
//   packer compress IN OUT
//   packer decompress IN OUT
//   packer pack PRODUCT_DIR MANIFEST OUT_DIR [version=V url=U]
//   packer list MANIFEST OUT.xml
//   packer sums OUT LIST.xml ID=FILE...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PackProduct.h"
#include "PayloadFile.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: packer compress IN OUT\n"
                 "       packer decompress IN OUT\n"
                 "       packer pack PRODUCT_DIR MANIFEST OUT_DIR [version=V url=U]\n"
                 "       packer list MANIFEST OUT.xml\n"
                 "       packer sums OUT LIST.xml ID=FILE...\n");
    return 2;
}

// The release settings given as key=value arguments, one line each; false
// when an argument would make more than one.
bool ReleaseText(int count, char** args, std::string& text, std::string& error) {
    for (int i = 0; i < count; ++i) {
        const std::string line = args[i];
        if (line.find_first_of("\r\n") != std::string::npos) {
            error = "release settings: an argument holds a line break";
            return false;
        }
        text += line + "\n";
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    std::string error;
    bool ok;
    std::string release;
    if (command == "pack" && argc >= 5)
        ok = ReleaseText(argc - 5, argv + 5, release, error) &&
             packer::PackProduct(argv[2], argv[3], argv[4], error, release);
    else if (command == "sums" && argc >= 4)
        ok = packer::WriteChecksums(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc), error);
    else if (argc != 4)
        return Usage();
    else if (command == "list")
        ok = packer::WriteInstallList(argv[2], argv[3], error);
    else if (command == "compress")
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
