// kelvo-build: makes the installer from the two stubs, a product folder and
// the release settings, and checks a built one against a product folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Build.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "Text.h"
#endif

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kelvo-build build --setup-stub FILE --uninstall-stub FILE --product DIR\n"
                 "                         --manifest FILE --version X.Y.Z --url https://HOST --out FILE\n"
                 "                         [--cert FILE.p12] [--osslsigncode PROGRAM]\n"
                 "                         [--winget DIR --installer-url URL] [--keep DIR] [--threads N]\n"
                 "       kelvo-build verify SETUP PRODUCT_DIR MANIFEST\n"
                 "The certificate's password comes from KELVO_SIGNING_PASSWORD; the signing time\n"
                 "from SOURCE_DATE_EPOCH (else 0), so that the same input gives the same bytes.\n");
    return 2;
}

bool ParseTime(const char* text, int64_t& time) {
    if (!text || !*text) return time = 0, true;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end || value < 0) return false;
    time = value;
    return true;
}

int Build(int argc, char** argv) {
    builder::BuildSettings s;
    const struct {
        const char* name;
        std::string* value;
    } options[] = {{"--setup-stub", &s.setupStub},     {"--uninstall-stub", &s.uninstallStub},
                   {"--product", &s.productDir},       {"--manifest", &s.manifest},
                   {"--version", &s.version},          {"--url", &s.url},
                   {"--out", &s.out},                  {"--cert", &s.signing.pkcs12},
                   {"--osslsigncode", &s.signing.osslsigncode}, {"--winget", &s.wingetDir},
                   {"--installer-url", &s.installerUrl}, {"--keep", &s.keepDir}};
    std::string threads;
    for (int i = 2; i < argc; i += 2) {
        std::string* target = std::strcmp(argv[i], "--threads") == 0 ? &threads : nullptr;
        for (const auto& o : options)
            if (std::strcmp(argv[i], o.name) == 0) target = o.value;
        if (!target || i + 1 >= argc) {
            std::fprintf(stderr, "kelvo-build: %s: unknown option or no value\n", argv[i]);
            return Usage();
        }
        *target = argv[i + 1];
    }
    for (const auto& o : options) {
        const bool optional = o.value == &s.signing.pkcs12 || o.value == &s.signing.osslsigncode ||
                              o.value == &s.wingetDir || o.value == &s.installerUrl ||
                              o.value == &s.keepDir;
        if (!optional && o.value->empty()) {
            std::fprintf(stderr, "kelvo-build: %s is missing\n", o.name);
            return Usage();
        }
    }
    if (!threads.empty()) s.threads = static_cast<unsigned>(std::strtoul(threads.c_str(), nullptr, 10));
    if (!ParseTime(std::getenv("SOURCE_DATE_EPOCH"), s.signing.signingTime)) {
        std::fprintf(stderr, "kelvo-build: SOURCE_DATE_EPOCH is not a number of seconds\n");
        return 1;
    }
    s.signing.url = s.url;
    std::string error;
    if (!builder::BuildSetup(s, error)) {
        std::fprintf(stderr, "kelvo-build: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int Verify(int argc, char** argv) {
    if (argc != 5) return Usage();
    std::vector<builder::Difference> differences;
    std::string error;
    if (!builder::VerifySetup(argv[2], argv[3], argv[4], differences, error)) {
        std::fprintf(stderr, "kelvo-build: %s\n", error.c_str());
        return 1;
    }
    for (const builder::Difference& d : differences) std::printf("%s: %s\n", d.kind.c_str(), d.what.c_str());
    if (!differences.empty()) return 1;
    std::printf("%s carries exactly the product in %s\n", argv[2], argv[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The arguments as UTF-8 from their UTF-16 form: the ANSI ones would have
    // lost every character the code page lacks.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> utf8;
    for (int i = 0; wide && i < count; ++i) utf8.push_back(framework::Utf8(wide[i]));
    if (wide) LocalFree(wide);
    std::vector<char*> pointers;
    for (std::string& a : utf8) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (wide) {
        argc = count;
        argv = pointers.data();
    }
#endif
    if (argc >= 2 && std::strcmp(argv[1], "build") == 0) return Build(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "verify") == 0) return Verify(argc, argv);
    return Usage();
}
