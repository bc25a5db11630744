// install_probe DIR: the install run from this program's own resources, as
// the installer's worker does it, for tests that kill it midway.
#include <cstdio>
#include <cstring>

#include "paths/InstallPath.h"
#include "InstallRun.h"

namespace {

class PrintReporter : public install::Reporter {
public:
    void Show(const char* text, const char*) override { std::printf("%s\n", text); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strlen(argv[1]) > install::kMaxPathChars) return 2;
    char dir[install::kMaxPathChars + 1];
    std::strcpy(dir, argv[1]);
    PrintReporter reporter;
    // The entry's release values are no part of what the killing tests look at.
    const install::InstallSettings settings{{"1.0", 1, 0, "https://probe.example"}, {}};
    install::RunInstall(dir, install::OwnInstallSource(), settings, reporter);
    return 0;
}
