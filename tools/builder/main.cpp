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
                 "                         [--cert FILE.p12 [--timestamp-url URL] | --sign-command \"CMD ... {}\"]\n"
                 "                         [--osslsigncode PROGRAM]\n"
                 "                         [--winget DIR --installer-url URL] [--keep DIR] [--threads N]\n"
                 "       kelvo-build verify SETUP PRODUCT_DIR MANIFEST\n"
                 "The certificate's password comes from KELVO_SIGNING_PASSWORD; the signing time\n"
                 "from SOURCE_DATE_EPOCH (else 0), so that the same input gives the same bytes\n"
                 "(not with --timestamp-url: the server's time and token differ each time).\n"
                 "--sign-command runs CMD, no shell, on each file to sign (the uninstaller, then\n"
                 "the setup), {} being its path: blanks separate words, '...' and \"...\" group,\n"
                 "no escapes. The file must come back with an Authenticode signature appended\n"
                 "and nothing else changed, its digest checked by osslsigncode verify if found.\n");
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

// The signing options, checked before anything is built: 0, or the exit
// status (2: wrong usage; 1: a signing command that cannot start).
int SigningOptions(builder::SigningSettings& signing, const std::string& osslsigncode,
                   const std::string& signCommand) {
    const auto refuse = [](const std::string& why) {
        std::fprintf(stderr, "kelvo-build: %s\n", why.c_str());
        return Usage();
    };
    if (!signCommand.empty() && !signing.pkcs12.empty())
        return refuse("--sign-command and --cert are two ways of signing: give one");
    if (!signing.timestampUrl.empty()) {
        if (signing.pkcs12.empty())
            return refuse("--timestamp-url is for signing with --cert (a --sign-command time-stamps by itself)");
        if (signing.timestampUrl.rfind("http://", 0) != 0 && signing.timestampUrl.rfind("https://", 0) != 0)
            return refuse("--timestamp-url " + signing.timestampUrl + ": not an http:// or https:// address");
    }
    // Named, osslsigncode must be there; by default it checks what a
    // signing command made where it is found.
    if (!osslsigncode.empty()) {
        signing.osslsigncode = osslsigncode;
        if (!signCommand.empty() && !builder::FindProgram(osslsigncode))
            return refuse("--osslsigncode " + osslsigncode + ": no such program");
    }
    if (signCommand.empty()) return 0;
    std::string why;
    if (!builder::SplitCommand(signCommand, signing.command, why)) return refuse("--sign-command: " + why);
    if (!builder::FindProgram(signing.command[0])) {
        std::fprintf(stderr, "kelvo-build: signing command %s: cannot start: no such program\n",
                     signing.command[0].c_str());
        return 1;
    }
    if (!builder::FindProgram(signing.osslsigncode)) {
        std::fprintf(stderr,
                     "kelvo-build: note: %s is not found: what the signing command makes is checked by its "
                     "certificate table alone\n",
                     signing.osslsigncode.c_str());
        signing.osslsigncode.clear();
    }
    return 0;
}

int Build(int argc, char** argv) {
    builder::BuildSettings s;
    std::string osslsigncode, signCommand;
    const struct {
        const char* name;
        std::string* value;
    } options[] = {{"--setup-stub", &s.setupStub},     {"--uninstall-stub", &s.uninstallStub},
                   {"--product", &s.productDir},       {"--manifest", &s.manifest},
                   {"--version", &s.version},          {"--url", &s.url},
                   {"--out", &s.out},                  {"--cert", &s.signing.pkcs12},
                   {"--osslsigncode", &osslsigncode},  {"--winget", &s.wingetDir},
                   {"--installer-url", &s.installerUrl}, {"--keep", &s.keepDir},
                   {"--sign-command", &signCommand},   {"--timestamp-url", &s.signing.timestampUrl}};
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
        const bool optional = o.value == &s.signing.pkcs12 || o.value == &osslsigncode ||
                              o.value == &s.wingetDir || o.value == &s.installerUrl ||
                              o.value == &s.keepDir || o.value == &signCommand ||
                              o.value == &s.signing.timestampUrl;
        if (!optional && o.value->empty()) {
            std::fprintf(stderr, "kelvo-build: %s is missing\n", o.name);
            return Usage();
        }
    }
    if (const int status = SigningOptions(s.signing, osslsigncode, signCommand)) return status;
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
