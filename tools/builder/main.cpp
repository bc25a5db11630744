// kelvo-build: makes the installer from the two stubs, a product folder and
// the release settings, and checks a built one against a product folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Build.h"
#include "Interrupt.h"
#include "ProductManifest.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "Text.h"
#endif

namespace {

// Prints to standard error, so a manifest redirected from standard output does not get mixed with
// it, and gives back 2 so that callers can end with "return Usage()".
int Usage() {
    std::fprintf(stderr,
                 "usage: kelvo-build build --setup-stub FILE --uninstall-stub FILE --product DIR\n"
                 "                         --manifest FILE --version X.Y.Z --url https://HOST --out FILE\n"
                 "                         [--cert FILE.p12 [--timestamp-url URL] | --sign-command \"CMD ... {}\"]\n"
                 "                         [--osslsigncode PROGRAM]\n"
                 "                         [--winget DIR --installer-url URL] [--keep DIR] [--threads N]\n"
                 "                         [--codec huffman|zstd]\n"
                 "       kelvo-build verify SETUP PRODUCT_DIR MANIFEST [--version X.Y.Z] [--url URL]\n"
                 "                          [--signed] [--osslsigncode PROGRAM]\n"
                 "       kelvo-build list SETUP\n"
                 "       kelvo-build manifest PRODUCT_DIR [--previous OLD_MANIFEST]\n"
                 "The certificate's password comes from KELVO_SIGNING_PASSWORD; the signing time\n"
                 "from SOURCE_DATE_EPOCH (else 0), so that the same input gives the same bytes\n"
                 "(not with --timestamp-url: the server's time and token differ each time).\n"
                 "--sign-command runs CMD, no shell, on each file to sign (the uninstaller, then\n"
                 "the setup), {} being its path: blanks separate words, '...' and \"...\" group,\n"
                 "no escapes. The file must come back with an Authenticode signature appended\n"
                 "and nothing else changed, its digest checked by osslsigncode verify if found.\n");
    return 2;
}

// Unset or empty text counts as time 0. Otherwise the number must run to the end of the text:
// "1700" is taken, "1700x" stops at the x and is refused, and so is "-5". On failure time is left
// as it was.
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
    // Prints the reason ahead of the usage text and yields 2, so each check below is a single
    // return.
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
        // The name is stored even when there is no signing command, but it is looked up here only
        // when there is one.
        signing.osslsigncode = osslsigncode;
        if (!signCommand.empty() && !builder::FindProgram(osslsigncode))
            return refuse("--osslsigncode " + osslsigncode + ": no such program");
    }
    // What follows concerns an external signing command. With --cert, or with no signing at all,
    // the settings are complete here.
    if (signCommand.empty()) return 0;
    std::string why;
    // The split has to succeed before the lookup below, which takes the first word as the program
    // to run.
    if (!builder::SplitCommand(signCommand, signing.command, why)) return refuse("--sign-command: " + why);
    if (!builder::FindProgram(signing.command[0])) {
        std::fprintf(stderr, "kelvo-build: signing command %s: cannot start: no such program\n",
                     signing.command[0].c_str());
        return 1;
    }
    // Just the default name can be missing at this point, as a named one was refused above. The
    // build goes on with a note, and the emptied name records that there is no such program to
    // call.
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
    // Each row ties an option to the string it fills, and both the parsing loop and the check for
    // missing options walk this table. A new row is a required option unless its target is also
    // added to the list of optional ones below.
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
    // Kept out of the table because they are converted after parsing and may be absent.
    std::string threads, codec;
    // argv[1] is the command word, so options start at 2 and go in pairs of name and value. A
    // repeated option overwrites the earlier value: "--out a --out b" leaves b.
    for (int i = 2; i < argc; i += 2) {
        std::string* target = std::strcmp(argv[i], "--threads") == 0 ? &threads
                              : std::strcmp(argv[i], "--codec") == 0 ? &codec
                                                                      : nullptr;
        for (const auto& o : options)
            if (std::strcmp(argv[i], o.name) == 0) target = o.value;
        // A name in the last place has no value, and argv[i + 1] must not be used for it.
        if (!target || i + 1 >= argc) {
            std::fprintf(stderr, "kelvo-build: %s: unknown option or no value\n", argv[i]);
            return Usage();
        }
        *target = argv[i + 1];
    }
    for (const auto& o : options) {
        // Optional rows are told apart by the address of their target, not by name. For the others
        // an empty value counts as missing, so --out "" is refused like no --out.
        const bool optional = o.value == &s.signing.pkcs12 || o.value == &osslsigncode ||
                              o.value == &s.wingetDir || o.value == &s.installerUrl ||
                              o.value == &s.keepDir || o.value == &signCommand ||
                              o.value == &s.signing.timestampUrl;
        if (!optional && o.value->empty()) {
            std::fprintf(stderr, "kelvo-build: %s is missing\n", o.name);
            return Usage();
        }
    }
    // Our Huffman coder by default: its setups stay byte for byte as before.
    if (!codec.empty() && codec != "huffman" && !install::ParseCodecWord(codec, s.codec)) {
        std::fprintf(stderr, "kelvo-build: --codec %s: not huffman or zstd\n", codec.c_str());
        return Usage();
    }
    // A status other than 0 has already printed its message, so it is just passed on.
    if (const int status = SigningOptions(s.signing, osslsigncode, signCommand)) return status;
    if (!threads.empty()) s.threads = static_cast<unsigned>(std::strtoul(threads.c_str(), nullptr, 10));
    if (!ParseTime(std::getenv("SOURCE_DATE_EPOCH"), s.signing.signingTime)) {
        std::fprintf(stderr, "kelvo-build: SOURCE_DATE_EPOCH is not a number of seconds\n");
        return 1;
    }
    // The table fills s.url alone, so the signing settings get their copy once parsing is over.
    s.signing.url = s.url;
    std::string error;
    // Set up after the option checks and right before the long work, so that the failure branch
    // below can tell an interrupt from an ordinary error.
    builder::CatchInterrupts();
    if (!builder::BuildSetup(s, error)) {
        if (builder::Interrupted()) {
            std::fprintf(stderr, "\nkelvo-build: interrupted: nothing was written, an earlier output stays as it was\n");
            // 128 plus 2, the number of SIGINT: what shells report for a program ended by Ctrl+C.
            return 130;
        }
        std::fprintf(stderr, "kelvo-build: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// 0: the setup carries exactly the product; 1: differences, a line each;
// 2: it could not be checked.
int Verify(int argc, char** argv) {
    std::vector<std::string> positional;
    builder::VerifyOptions options;
    // Steps by one, unlike Build, because --signed takes no value. Options may stand before,
    // between or after the three positional arguments.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--signed") {
            options.requireSigned = true;
        } else if ((a == "--version" || a == "--url" || a == "--osslsigncode") && i + 1 < argc) {
            (a == "--version" ? options.version : a == "--url" ? options.url : options.osslsigncode) = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            // An option that needs a value but comes last also lands here: in "verify S P M --url"
            // the test for a following argument fails and the "--" test catches it.
            std::fprintf(stderr, "kelvo-build: %s: unknown option or no value\n", a.c_str());
            return Usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3) return Usage();
    // A program that is not found is no error here: VerifySetup gets an empty name instead.
    if (!builder::FindProgram(options.osslsigncode)) options.osslsigncode.clear();
    std::vector<builder::Difference> differences;
    std::string error;
    // A false return means the comparison could not be made, which is status 2. Differences that
    // were found come back in the list with a true return and give status 1 below.
    if (!builder::VerifySetup(positional[0], positional[1], positional[2], options, differences, error)) {
        std::fprintf(stderr, "kelvo-build: %s\n", error.c_str());
        return 2;
    }
    for (const builder::Difference& d : differences) std::printf("%s: %s\n", d.kind.c_str(), d.what.c_str());
    if (!differences.empty()) return 1;
    std::printf("%s carries exactly the product in %s\n", positional[0].c_str(), positional[1].c_str());
    return 0;
}

int List(int argc, char** argv) {
    if (argc != 3) return Usage();
    builder::SetupContents contents;
    std::string error;
    if (!builder::ListSetup(argv[2], contents, error)) {
        std::fprintf(stderr, "kelvo-build: %s\n", error.c_str());
        return 2;
    }
    std::printf("setup    %s (%s)\nversion  %s\naddress  %s\nsigned   %s\n", argv[2], contents.is64 ? "x64" : "x86",
                contents.version.empty() ? "(none)" : contents.version.c_str(),
                contents.url.empty() ? "(none)" : contents.url.c_str(), contents.isSigned ? "yes" : "no");
    uint64_t total = 0;
    for (const builder::CarriedFile& f : contents.files) {
        // The casts make the arguments fit the printf formats whatever type uint64_t is on the
        // platform. The checksum is padded to eight digits: 0x1A2B prints as 00001A2B.
        std::printf("%12llu  %08X  %s\n", static_cast<unsigned long long>(f.size), static_cast<unsigned>(f.crc),
                    f.src.c_str());
        total += f.size;
    }
    std::printf("%zu files, %llu bytes\n", contents.files.size(), static_cast<unsigned long long>(total));
    return 0;
}

// The manifest of a folder on standard output; with --previous, the earlier
// release's ids kept.
int Manifest(int argc, char** argv) {
    std::string previous;
    // The option is accepted in one place, after the folder: program, command, folder, --previous
    // and its value make 5 arguments, and without it there are 3.
    if (argc == 5 && std::strcmp(argv[3], "--previous") == 0)
        previous = argv[4];
    else if (argc != 3)
        return Usage();
    std::string manifest;
    std::vector<std::string> problems;
    if (!builder::WriteProductManifest(argv[2], previous, manifest, problems)) {
        for (const std::string& p : problems) std::fprintf(stderr, "kelvo-build: %s\n", p.c_str());
        return 1;
    }
    // Written by length and not as a format string, so a percent sign in the text is plain data.
    std::fwrite(manifest.data(), 1, manifest.size(), stdout);
    // Output is buffered, so a full disk behind a redirection may show up only at the flush;
    // ferror catches a write that failed earlier.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The arguments as UTF-8 from their UTF-16 form: the ANSI ones would have
    // lost every character the code page lacks.
    int count = 0;
    // The result is one block holding the pointers and the strings, so the texts are copied out
    // before LocalFree. If the call gives null, the loop does not run and the original argc and
    // argv stay in use.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> utf8;
    for (int i = 0; wide && i < count; ++i) utf8.push_back(framework::Utf8(wide[i]));
    if (wide) LocalFree(wide);
    // Taken only once utf8 has its final size: a growing vector moves its strings, and pointers
    // into short ones would then dangle.
    std::vector<char*> pointers;
    for (std::string& a : utf8) pointers.push_back(a.data());
    // argv[argc] is a null pointer in any C++ program, and the rebuilt array keeps that.
    pointers.push_back(nullptr);
    if (wide) {
        argc = count;
        argv = pointers.data();
    }
#endif
    // Out of memory (a product too large for this machine) or a file system
    // error is a message and exit 1, never a crash.
    try {
        if (argc >= 2 && std::strcmp(argv[1], "build") == 0) return Build(argc, argv);
        if (argc >= 2 && std::strcmp(argv[1], "verify") == 0) return Verify(argc, argv);
        if (argc >= 2 && std::strcmp(argv[1], "manifest") == 0) return Manifest(argc, argv);
        if (argc >= 2 && std::strcmp(argv[1], "list") == 0) return List(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to come first to be reached.
        std::fprintf(stderr, "kelvo-build: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo-build: %s\n", e.what());
        return 1;
    }
    return Usage();
}
