#include "Signing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "FileIo.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace builder {
namespace {

#ifndef _WIN32
// Runs argv with input on its standard input; its error output comes back
// in output. False when it cannot start or exits other than 0.
bool Run(const std::vector<std::string>& argv, const std::string& input, std::string& output) {
    int in[2], err[2];
    if (pipe(in) != 0) return output = std::strerror(errno), false;
    if (pipe(err) != 0) {
        close(in[0]), close(in[1]);
        return output = std::strerror(errno), false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(err[1], 2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        close(in[0]), close(in[1]), close(err[0]), close(err[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(in[0]), close(err[1]);
    if (pid < 0) {
        close(in[1]), close(err[0]);
        return output = std::strerror(errno), false;
    }
    // A child that ends without reading must not kill us with SIGPIPE.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    close(in[1]);
    sigaction(SIGPIPE, &old, nullptr);
    char block[4096];
    for (ssize_t n; (n = read(err[0], block, sizeof block)) > 0;) output.append(block, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}
#endif

}  // namespace

bool SignImage(const std::vector<uint8_t>& image, const SigningSettings& settings, std::vector<uint8_t>& signedImage,
               std::string& error) {
    std::vector<unsigned char> certificate;
    if (!packer::ReadWholeFile(settings.pkcs12, certificate, error)) {
        error = "certificate: " + error;
        return false;
    }
    const char* password = std::getenv("KELVO_SIGNING_PASSWORD");
    if (!password) {
        error = "certificate " + settings.pkcs12 + ": KELVO_SIGNING_PASSWORD is not set (it holds its password)";
        return false;
    }
#ifdef _WIN32
    (void)image, (void)signedImage;
    error = "signing is not offered on Windows hosts: sign the output with signtool";
    return false;
#else
    // osslsigncode opens its files by name: they lie in a folder of our
    // own, where no one else can put a link in their place.
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "kelvo-sign-XXXXXX").string();
    if (ec || !mkdtemp(folder.data())) {
        error = "cannot make a private folder for signing in " + folder + ": " + std::strerror(errno);
        return false;
    }
    const auto removeFolder = [&folder] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    };
    const std::string in = folder + "/unsigned.exe", out = folder + "/signed.exe";
    if (!packer::WriteFileAtomically(in, image, error)) {
        removeFolder();
        return false;
    }
    std::vector<std::string> argv = {settings.osslsigncode, "sign", "-pkcs12", settings.pkcs12, "-readpass",
                                     "/dev/stdin", "-h", "sha256", "-n", settings.description,
                                     "-time", std::to_string(settings.signingTime)};
    if (!settings.url.empty()) argv.insert(argv.end(), {"-i", settings.url});
    argv.insert(argv.end(), {"-in", in, "-out", out});
    std::string output;
    const bool ran = Run(argv, password, output);
    const bool read = ran && packer::ReadWholeFile(out, signedImage, error);
    removeFolder();
    if (!ran) {
        error = "certificate " + settings.pkcs12 + ": " + settings.osslsigncode + " could not sign (" +
                LastLine(output) + ")";
        return false;
    }
    return read;
#endif
}

}  // namespace builder
