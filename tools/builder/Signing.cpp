/*
 * Signs a PE image held in memory by running an outside program on a copy in a temporary folder,
 * and parses the signed bytes to judge them. SignImage runs the caller's own command when the
 * settings hold one, else osslsigncode with a PKCS#12 file. The command path passes its result
 * through OnlySignatureAdded and then CheckSignature; the certificate path hands back
 * osslsigncode's output as read. Run leaves a program's outputs as files in a PrivateFolder, so
 * Make must have succeeded on that folder first. Failures travel as false with a reason in a
 * string, or inside an Outcome.
 */
#include "Signing.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "Bytes.h"
#include "FileIo.h"

#ifdef _WIN32
#include <windows.h>

#include "Text.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace builder {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// How long osslsigncode may wait for a time-stamp server: it has no limit of
// its own, and a server that takes the connection and never answers would
// hold the build for ever.
constexpr int kTimestampSeconds = 120;

// The last line of a program's output that holds more than blanks; empty
// when there is none.
std::string LastLine(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // The trailing blanks are gone by now, so a final line break does not count as a line:
    // "a\nb\n" gives "b". A text of blanks alone has become empty and comes back so.
    const size_t cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

#ifndef _WIN32
std::string FirstLine(const std::string& text) {
    // Leading blank lines are skipped, and LastLine then only trims the end of the one line cut
    // out, such as the \r of a \r\n. Without a line break the count is larger than the rest, and
    // substr stops at the end.
    const size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : LastLine(text.substr(start, text.find('\n', start) - start));
}
#endif

std::string Hex(size_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%zx", value);
    return text;
}

// Paths travel through this code as UTF-8 strings; u8path turns them into the host's own form,
// which on Windows is not what a plain narrow string would be taken for. File goes the other way
// with u8string.
fs::path PathOf(const std::string& utf8) {
    return fs::u8path(utf8);
}

// A folder of our own in the temporary folder, where no one else can put a
// link in the place of a file that a program opens by name; removed with
// everything in it when this goes.
class PrivateFolder {
public:
    PrivateFolder() = default;
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        // The path is set only once Make has created the folder, so an object that never got one
        // removes nothing.
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(PathOf(path_), ec);
#ifdef _WIN32
        // A program's handles may outlive it a moment (its console host, a
        // virus scanner looking at a new .exe): a sharing violation passes.
        for (int attempt = 0; ec && attempt < 50; ++attempt) {
            // At most 50 waits of 100 ms, about five seconds; after that the folder stays behind
            // without a message, since a destructor has no way to return one.
            Sleep(100);
            ec.clear();
            fs::remove_all(PathOf(path_), ec);
        }
#endif
    }

    // Must succeed before File or NewName is used: with an empty path_ they would give names
    // relative to the current directory.
    bool Make(std::string& error) {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        // The comma form used throughout: the reason is assigned first, then false is returned.
        if (ec) return error = "no temporary folder for signing: " + ec.message(), false;
#ifdef _WIN32
        // The new folder takes the ACL of the user's own temporary folder.
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[40];
            std::snprintf(name, sizeof name, "kelvo-sign-%08x%08x", random(), random());
            const fs::path folder = temp / name;
            // CreateDirectoryW fails on a name that exists, so success means this call made the
            // folder. Only a name already taken is worth another random name; another error ends
            // the loop.
            if (CreateDirectoryW(folder.wstring().c_str(), nullptr)) {
                path_ = framework::Utf8(folder.wstring());
                return true;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
        error = "cannot make a private folder for signing in " + framework::Utf8(temp.wstring());
        return false;
#else
        std::string folder = (temp / "kelvo-sign-XXXXXX").string();
        // mkdtemp writes the chosen letters over the six X in place, so it needs the string's own
        // buffer, and folder then holds the real name.
        if (!mkdtemp(folder.data())) {  // mode 0700
            error = "cannot make a private folder for signing in " + folder + ": " + std::strerror(errno);
            return false;
        }
        path_ = folder;
        return true;
#endif
    }

    // A name in the folder not used before, for a program's output.
    std::string NewName(const char* what) { return File(what + std::to_string(++names_)); }
    std::string File(const std::string& name) const { return (PathOf(path_) / name).u8string(); }

private:
    std::string path_;
    // One counter for all names: a first Run uses out1 and err2, a second out3 and err4. Run
    // creates its files only if they do not exist, so a repeated name would make it fail.
    int names_ = 0;
};

// What a program did: whether it started, its exit code and its two outputs.
struct Outcome {
    // On POSIX this is also false when the fork worked but execvp did not; Run finds that out from
    // the child's exit code and message.
    bool started = false;
    // False as well for a program that was ended at its time limit or by a signal, so callers can
    // test this alone for success.
    bool exitedZero = false;
    bool timedOut = false;  // ended by us at its time limit
    // On POSIX a program ended by a signal gives 128 plus the signal number, as shells do: 137 for
    // SIGKILL, which is 9.
    unsigned long exitCode = 0;
    std::string startError;
    std::string out, err;

    // The line a message quotes: the last of its error output, else of its
    // output, else its exit code.
    std::string Said() const {
        if (!started) return startError;
        if (!LastLine(err).empty()) return LastLine(err);
        if (!LastLine(out).empty()) return LastLine(out);
        return "exit code " + std::to_string(exitCode) + ", no output";
    }
};

// A failed read is not reported. The text serves messages and the digest search of DigestsAgree,
// where an empty text yields no digest pair and so counts as a failure.
std::string ReadText(const std::string& path) {
    Bytes data;
    std::string ignored;
    packer::ReadWholeFile(path, data, ignored);
    return std::string(data.begin(), data.end());
}

#ifdef _WIN32
// One argument as CommandLineToArgvW (and the C runtime) reads it back.
std::string Quote(const std::string& word) {
    // An empty word needs its quotes, or it would vanish from the command line and shift the words
    // after it.
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');  // before the closing quote
    return quoted + "\"";
}

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores the address of a buffer it allocates in
    // text, hence the cast, and LocalFree releases it. Inserts are ignored because no arguments
    // are passed for them.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? framework::Utf8(text) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    return LastLine(message);
}

// Runs argv with no shell: a command line of its words, each quoted, to
// CreateProcessW. Its outputs go to files in the folder; its input is
// empty (input is not offered here: nothing on Windows needs it).
void Run(const std::vector<std::string>& argv, const std::string& input, PrivateFolder& folder, Outcome& r,
         int limitSeconds = 0) {
    (void)input;
    std::string line;
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + Quote(word);
    const std::string outPath = folder.NewName("out"), errPath = folder.NewName("err");
    // The TRUE makes the handles inheritable; without it the child could not use them as its
    // standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const std::string& path) {
        return CreateFileW(framework::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = create(outPath), err = create(errPath);
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in, startup.hStdOutput = out, startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a buffer of its own that can be
    // changed.
    std::wstring wide = framework::Wide(line);
    const bool ok = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE &&
                    CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &process);
    // Taken before the handles are closed, since CloseHandle can change the last error. The value
    // is used only when the start failed.
    const DWORD code = GetLastError();
    for (const HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) {
        r.startError = "cannot start " + argv[0] + ": " + SystemMessage(code);
        return;
    }
    r.started = true;
    if (WaitForSingleObject(process.hProcess, limitSeconds > 0 ? static_cast<DWORD>(limitSeconds) * 1000 : INFINITE) ==
        WAIT_TIMEOUT) {
        // TerminateProcess only asks for the end; the second wait makes sure the process is gone
        // before its output files are read.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        r.timedOut = true;
    }
    // Starts as a failure, so that an exit code that cannot be fetched does not pass for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    r.exitCode = exitCode;
    r.exitedZero = !r.timedOut && exitCode == 0;
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
}
#else
// Runs argv with no shell (execvp) with input on its standard input; its
// outputs go to files in the folder, read back when it has ended.
void Run(const std::vector<std::string>& argv, const std::string& input, PrivateFolder& folder, Outcome& r,
         int limitSeconds = 0) {
    const std::string outPath = folder.NewName("out"), errPath = folder.NewName("err");
    // O_EXCL refuses a name that exists. O_CLOEXEC closes these descriptors at exec, while the
    // copies that dup2 makes on 1 and 2 stay open for the program.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The -1 marks an end that was never opened, so the cleanup loop below can tell what to close.
    int in[2] = {-1, -1};
    if (out < 0 || err < 0 || pipe(in) != 0) {
        r.startError = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
        for (const int fd : {out, err, in[0], in[1]})
            if (fd >= 0) close(fd);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        // The child must drop its copy of the write end: while it held one, the program would
        // never see the end of its own standard input.
        close(in[0]), close(in[1]), close(out), close(err);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp failed. The line goes to the error file, and its opening words
        // together with code 127 tell the parent that the program never ran.
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
        // which exit would carry out a second time here.
        _exit(127);
    }
    // Saved because the close calls that follow may change errno.
    const int forkError = errno;
    close(in[0]), close(out), close(err);
    if (pid < 0) {
        close(in[1]);
        r.startError = std::string("cannot start ") + argv[0] + ": " + std::strerror(forkError);
        return;
    }
    r.started = true;
    // A child that ends without reading must not kill us with SIGPIPE.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    size_t written = 0;
    // A pipe may take fewer bytes than offered, so the rest is sent again. An error, such as the
    // child having closed its input, ends the sending; the exit code then tells how the program
    // fared.
    while (written < input.size()) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // Closing the last write end is what gives the program its end of input.
    close(in[1]);
    sigaction(SIGPIPE, &old, nullptr);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        // With a limit the call returns 0 at once while the child runs, and the loop looks again
        // every 50 ms. Without one it blocks until the child ends and does not return 0, so the
        // deadline, which is then already past, is not consulted.
        const pid_t ended = waitpid(pid, &status, limitSeconds > 0 ? WNOHANG : 0);
        if (ended == pid || (ended < 0 && errno != EINTR)) break;
        if (ended == 0 && std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // The killed child is still waited for, so that no zombie remains and status holds how
            // it ended.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            r.timedOut = true;
            break;
        }
        if (ended == 0) poll(nullptr, 0, 50);  // still running: look again shortly
    }
    r.exitCode = static_cast<unsigned long>(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    r.exitedZero = !r.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    // Both signs are needed, because a program that did start may exit with 127 for reasons of its
    // own.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && r.err.rfind("cannot start ", 0) == 0) {
        r.started = false;
        r.startError = LastLine(r.err);
    }
}
#endif

// Where a PE image keeps what signing may change: the optional header's
// CheckSum and the security (certificate table) directory entry.
struct Layout {
    // Both are offsets from the start of the file, not RVAs.
    size_t checksum = 0;
    size_t security = 0;
};

bool ReadLayout(const Bytes& image, Layout& layout, std::string& why) {
    using namespace bytes;
    if (!Within(image.size(), 0, 0x40) || image[0] != 'M' || image[1] != 'Z')
        return why = "not a PE file (no MZ header)", false;
    // The four bytes at 0x3c, the last field of the 0x40-byte DOS header, give the file offset of
    // the PE header.
    const size_t pe = Get32(image, 0x3c);
    // 24 bytes are the 4-byte PE signature and the 20-byte COFF header; 2 more are the magic read
    // below.
    if (!Within(image.size(), pe, 24 + 2) || std::memcmp(&image[pe], "PE\0\0", 4) != 0)
        return why = "not a PE file (no PE header)", false;
    const size_t optional = pe + 24, optionalSize = Get16(image, pe + 20);
    const uint16_t magic = Get16(image, optional);
    if (magic != 0x10b && magic != 0x20b) return why = "not a PE file (unknown optional header)", false;
    // The directory count lies at a different place in PE32+ (magic 0x20b) and PE32, and the
    // directories follow it. For PE32+ with the PE header at 0x80: optional header 0x98, count
    // 0x104, directories 0x108, security entry 0x128, checksum 0xd8.
    const size_t count = magic == 0x20b ? optional + 108 : optional + 92;
    const size_t directories = count + 4;
    // Security is the directory with index 4, so at least five must be counted and must fit in the
    // optional header as the file states its size.
    if (!Within(image.size(), optional, optionalSize) || directories + 5 * 8 > optional + optionalSize ||
        Get32(image, count) < 5)
        return why = "the optional header has no security directory", false;
    layout.checksum = optional + 64;
    layout.security = directories + 4 * 8;
    return true;
}

// A DER length at at (after the tag); false when malformed or out of range.
bool DerLength(const Bytes& b, size_t& at, size_t end, size_t& length) {
    if (at >= end) return false;
    const uint8_t first = b[at++];
    if (first < 0x80) return length = first, true;
    // Long form: the low seven bits count the length bytes that follow, highest first. 82 01 2c
    // gives n = 2 and a length of 0x12c, which is 300. An n of 0 is BER's indefinite length, which
    // DER does not allow.
    const size_t n = first & 0x7f;
    if (n == 0 || n > 4 || n > end - at) return false;
    length = 0;
    for (size_t i = 0; i < n; ++i) length = length << 8 | b[at++];
    // The content must also fit before end; a caller may then read length bytes from at.
    return length <= end - at;
}

// The certificate table of a signed image: its offset and size, checked.
bool ReadCertificateTable(const Bytes& image, const Layout& layout, size_t& offset, size_t& size, std::string& why) {
    using namespace bytes;
    // Unlike the other directories, this one holds a file offset where they hold an RVA, because
    // the table is not loaded into memory.
    offset = Get32(image, layout.security);
    size = Get32(image, layout.security + 4);
    if (offset == 0 && size == 0) return why = "it carries no signature (its security directory is empty)", false;
    if (offset % 8 != 0 || !Within(image.size(), offset, size) || offset + size != image.size())
        return why = "its certificate table (" + Hex(offset) + ", " + std::to_string(size) +
                     " bytes) is not 8-byte aligned at the end of the file",
               false;
    // Walks the entries one after another. Only the first is examined for its kind and content;
    // later ones need just a length that fits.
    for (size_t at = offset, index = 0; at < image.size(); ++index) {
        const std::string which = "WIN_CERTIFICATE " + std::to_string(index) + " at " + Hex(at);
        if (!Within(image.size(), at, 8)) return why = which + " is cut short", false;
        const size_t length = Get32(image, at);
        const uint16_t revision = Get16(image, at + 4), type = Get16(image, at + 6);
        if (length < 8 || !Within(image.size(), at, length)) return why = which + " has a bad length", false;
        if (index == 0) {
            if (revision != 0x200 || type != 2)
                return why = which + " is revision " + Hex(revision) + ", type " + std::to_string(type) +
                             ", not an Authenticode signature (revision 0x200, PKCS_SIGNED_DATA)",
                       false;
            // ContentInfo { signedData (1.2.840.113549.1.7.2), ... }
            static const uint8_t kSignedData[] = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                                  0xf7, 0x0d, 0x01, 0x07, 0x02};
            size_t p = at + 8, content = 0;
            const size_t end = at + length;
            // The order matters: p++ steps over the SEQUENCE tag, DerLength moves p on to the
            // content, and only a content of at least 11 bytes lets the identifier be compared
            // without reading past the entry.
            if (length < 8 + 2 + sizeof kSignedData || image[p++] != 0x30 || !DerLength(image, p, end, content) ||
                content < sizeof kSignedData ||
                !std::equal(kSignedData, kSignedData + sizeof kSignedData, At(image, p)))
                return why = which + " does not hold a PKCS#7 SignedData", false;
        }
        // Each entry starts 8-byte aligned; the last may lack its padding.
        const size_t next = static_cast<size_t>(AlignUp(at + length, 8));
        // An entry at 0x1000 of 0x5f5 bytes ends at 0x15f5, so the next starts at 0x15f8. If the
        // file ends at 0x15f5, the walk ends there too; if it ends at 0x15f6, the step to 0x15f8
        // passes the end and is refused.
        at = at + length == image.size() ? at + length : next;
        if (at > image.size()) return why = which + "'s padding runs past the end of the file", false;
    }
    return true;
}

// Finds the label at or after from and returns the hex digits behind the next colon on its line:
// "Current message digest : AB12" gives "AB12". Then from stands at the end of that line, or at
// npos when the label is not found. An empty result with from still valid means the label was
// there without a value.
std::string Field(const std::string& text, const std::string& label, size_t& from) {
    const size_t found = text.find(label, from);
    if (found == std::string::npos) return from = std::string::npos, std::string();
    size_t at = text.find(':', found + label.size());
    const size_t end = text.find('\n', found);
    from = end;
    // The search for the colon may have run on into a later line; such a colon is not this
    // label's.
    if (at == std::string::npos || at > end) return std::string();
    ++at;
    while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
    size_t stop = at;
    while (stop < end && std::isxdigit(static_cast<unsigned char>(text[stop]))) ++stop;
    return text.substr(at, stop - at);
}

// osslsigncode verify on a file: every signature's digest equals the file's.
// Its exit code is not used: a chain that is not trusted (a self-signed test
// certificate, a root the machine lacks) makes it fail even when the
// signature matches the file.
bool DigestsAgree(const std::string& file, const std::string& osslsigncode, PrivateFolder& folder,
                  std::string& why) {
    Outcome r;
    Run({osslsigncode, "verify", "-in", file}, "", folder, r);
    if (!r.started) return why = r.Said(), false;
    // The added line breaks end the last line of each output. Without one, Field would set from to
    // npos for a label on the last line, and its digest would be taken for none found.
    const std::string text = r.out + "\n" + r.err + "\n";
    // Two positions move through the same text in step, so the first signed digest is compared
    // with the first calculated one, the second with the second, and so on.
    size_t current = 0, calculated = 0;
    int pairs = 0;
    for (;;) {
        const std::string signedDigest = Field(text, "Current message digest", current);
        const std::string fileDigest = Field(text, "Calculated message digest", calculated);
        if (current == std::string::npos || calculated == std::string::npos) break;
        // The empty test comes first because two labels without values would otherwise compare as
        // equal.
        if (signedDigest.empty() || signedDigest != fileDigest)
            return why = osslsigncode + " verify: the signature is of other bytes (its digest " + signedDigest +
                         ", the file's " + fileDigest + ")",
                   false;
        ++pairs;
    }
    // No pair means that nothing was compared, which must not count as agreement.
    if (pairs == 0) return why = osslsigncode + " verify found no signature digest (" + r.Said() + ")", false;
    if (text.find("MISMATCH") != std::string::npos)
        return why = osslsigncode + " verify reports a mismatch: " +
                     LastLine(text.substr(0, text.find('\n', text.find("MISMATCH")))),
               false;
    return true;
}

bool WriteInto(PrivateFolder& folder, const std::string& name, const Bytes& image, std::string& path,
               std::string& error) {
    path = folder.File(name);
    return packer::WriteFileAtomically(path, image, error);
}

bool SignWithCertificate(const Bytes& image, const SigningSettings& settings, Bytes& signedImage,
                         std::string& error) {
    Bytes certificate;
    // The bytes are not passed on, as osslsigncode reads the file by name itself. The read makes a
    // missing or unreadable certificate fail here with its own reason, before any program starts.
    if (!packer::ReadWholeFile(settings.pkcs12, certificate, error)) {
        error = "certificate: " + error;
        return false;
    }
    const char* password = std::getenv("KELVO_SIGNING_PASSWORD");
    // Only an unset variable is refused; an empty one counts as an empty password.
    if (!password) {
        error = "certificate " + settings.pkcs12 + ": KELVO_SIGNING_PASSWORD is not set (it holds its password)";
        return false;
    }
#ifdef _WIN32
    (void)image, (void)signedImage;
    error = "signing with a certificate file is not offered on Windows hosts: use --sign-command (signtool)";
    return false;
#else
    // osslsigncode opens its files by name: they lie in a folder of our own.
    PrivateFolder folder;
    std::string in;
    if (!folder.Make(error) || !WriteInto(folder, "unsigned.exe", image, in, error)) return false;
    const std::string out = folder.File("signed.exe");
    // The password goes through the pipe that Run writes to standard input, so it does not stand
    // in the argument list, which other processes can read.
    std::vector<std::string> argv = {settings.osslsigncode, "sign", "-pkcs12", settings.pkcs12, "-readpass",
                                     "/dev/stdin", "-h", "sha256", "-n", settings.description,
                                     "-time", std::to_string(settings.signingTime)};
    if (!settings.url.empty()) argv.insert(argv.end(), {"-i", settings.url});
    if (!settings.timestampUrl.empty()) argv.insert(argv.end(), {"-ts", settings.timestampUrl});
    argv.insert(argv.end(), {"-in", in, "-out", out});
    Outcome r;
    // Only a time-stamp request waits for a server, so only then is there a limit; 0 means none.
    Run(argv, password, folder, r, settings.timestampUrl.empty() ? 0 : kTimestampSeconds);
    // Tested before exitedZero, which is false after a timeout as well and would lead to a less
    // exact message.
    if (r.timedOut) {
        error = "time stamp server " + settings.timestampUrl + ": no answer within " +
                std::to_string(kTimestampSeconds) + " seconds";
        return false;
    }
    if (!r.exitedZero) {
        // osslsigncode says "RFC 3161 timestamping failed" on its error
        // output, after the HTTP failure on its first line.
        const bool timestamp = !settings.timestampUrl.empty() && r.started &&
                               (r.err.find("imestamp") != std::string::npos ||
                                r.err.find("unauthenticated attributes") != std::string::npos);
        if (timestamp)
            error = "time stamp server " + settings.timestampUrl + ": no time stamp for the signature (" +
                    (FirstLine(r.err).empty() ? r.Said() : FirstLine(r.err)) + ")";
        else
            error = "certificate " + settings.pkcs12 + ": " + settings.osslsigncode + " could not sign (" +
                    r.Said() + ")";
        return false;
    }
    return packer::ReadWholeFile(out, signedImage, error);
#endif
}

bool SignWithCommand(const Bytes& image, const SigningSettings& settings, Bytes& signedImage, std::string& error) {
    PrivateFolder folder;
    std::string file;
    if (!folder.Make(error) || !WriteInto(folder, "unsigned.exe", image, file, error)) return false;
    // The command signs the file in place: it is given the path of the unsigned copy, and the
    // result is read back under that same name.
    std::vector<std::string> argv = settings.command;
    // Each {} is replaced, also inside a longer word. The search goes on behind the inserted path,
    // so a {} in the path itself is not replaced again. The words are not split again, so a path
    // with blanks stays one argument.
    for (std::string& word : argv)
        for (size_t at = 0; (at = word.find("{}", at)) != std::string::npos; at += file.size())
            word.replace(at, 2, file);
    // SignImage comes here only when the command has words, so the first one exists.
    const std::string name = "signing command " + settings.command[0];
    Outcome r;
    Run(argv, "", folder, r);
    if (!r.started) return error = "signing command: " + r.Said(), false;
    if (!r.exitedZero) return error = name + " failed (" + r.Said() + ")", false;
    std::string why;
    if (!packer::ReadWholeFile(file, signedImage, why)) return error = name + ": " + why, false;
    // A zero exit code is not enough. The first check compares the result with the image given,
    // the second looks at the signature; without osslsigncode on the host, the second covers the
    // structure only.
    if (!OnlySignatureAdded(image, signedImage, why) || !CheckSignature(signedImage, settings.osslsigncode, why))
        return error = name + " made no valid signature: " + why, false;
    return true;
}

}  // namespace

// Splits at blanks and honours both kinds of quote, but a backslash is an ordinary character, so
// Windows paths need no doubling. The text sign "my key" '' {} gives four words: sign, my key, an
// empty one, and {}.
bool SplitCommand(const std::string& text, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    // Tells an empty quoted word, which is kept, from a run of blanks, which yields no word.
    bool inWord = false;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            // A quote may open in the middle of a word and does not end it: a"b c"d is the single
            // word ab cd.
            quote = c, inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear(), inWord = false;
        } else {
            word += c, inWord = true;
        }
    }
    if (quote) return error = std::string("the signing command has an unclosed ") + quote, false;
    if (inWord) words.push_back(word);
    if (words.empty()) return error = "the signing command is empty", false;
    const auto namesFile = [](const std::string& w) { return w.find("{}") != std::string::npos; };
    if (std::none_of(words.begin(), words.end(), namesFile))
        return error = "the signing command must name the file to sign as {}", false;
    return true;
}

bool FindProgram(const std::string& program) {
    if (program.empty()) return false;
#ifdef _WIN32
    wchar_t found[MAX_PATH * 4];
    // The .exe is added only to a name without an extension. The result is 0 when nothing is
    // found, and at least the buffer's size when the path does not fit; both count as not found.
    const DWORD n = SearchPathW(nullptr, framework::Wide(program).c_str(), L".exe", MAX_PATH * 4, found, nullptr);
    return n > 0 && n < MAX_PATH * 4 && !(GetFileAttributesW(found) & FILE_ATTRIBUTE_DIRECTORY);
#else
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    // A name with a slash is taken as a path and not looked up in PATH, the same rule that execvp
    // follows in Run.
    if (program.find('/') != std::string::npos) return runnable(program);
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    for (size_t start = 0;;) {
        const size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry, as between the colons of /bin::/usr/bin, stands for the current
        // directory.
        if (runnable((dir.empty() ? "." : dir) + "/" + program)) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
#endif
}

bool SignImage(const std::vector<uint8_t>& image, const SigningSettings& settings, std::vector<uint8_t>& signedImage,
               std::string& error) {
    if (!settings.command.empty()) return SignWithCommand(image, settings, signedImage, error);
    return SignWithCertificate(image, settings, signedImage, error);
}

// True has two strengths: the certificate table is well formed, or its digest was also found equal
// to the file's. Only digestChecked tells them apart, so a caller that needs the second must pass
// it.
bool CheckSignature(const std::vector<uint8_t>& image, const std::string& osslsigncode, std::string& why,
                    bool* digestChecked) {
    // Cleared before anything can return, so that it is true only after the comparison has
    // succeeded.
    if (digestChecked) *digestChecked = false;
    Layout layout;
    size_t offset = 0, size = 0;
    if (!ReadLayout(image, layout, why) || !ReadCertificateTable(image, layout, offset, size, why)) return false;
    // Without the program the digest cannot be compared, and the structure alone decides.
    if (!FindProgram(osslsigncode)) return true;
    PrivateFolder folder;
    std::string file;
    if (!folder.Make(why) || !WriteInto(folder, "signed.exe", image, file, why) ||
        !DigestsAgree(file, osslsigncode, folder, why))
        return false;
    if (digestChecked) *digestChecked = true;
    return true;
}

bool OnlySignatureAdded(const std::vector<uint8_t>& unsignedImage, const std::vector<uint8_t>& signedImage,
                        std::string& why) {
    Layout layout;
    size_t offset = 0, size = 0;
    if (!ReadLayout(signedImage, layout, why) || !ReadCertificateTable(signedImage, layout, offset, size, why))
        return false;
    const size_t length = unsignedImage.size();
    // ReadCertificateTable has already required an offset divisible by 8, so a gap of 0 to 7 bytes
    // leaves exactly one place: the length rounded up. For 1001 bytes given, the table must start
    // at 1008.
    if (offset < length || offset - length >= 8)
        return why = "the signed file is " + std::to_string(signedImage.size()) + " bytes, its certificate table at " +
                     Hex(offset) + ": not the " + std::to_string(length) + " bytes given with a table appended",
               false;
    // Equal but for the checksum and the security directory entry (fields
    // of the headers, which lie before any other byte that may change).
    const auto skipped = [&](size_t at) {
        return (at >= layout.checksum && at < layout.checksum + 4) ||
               (at >= layout.security && at < layout.security + 8);
    };
    // The index stays inside signedImage, because the table starts at or after length and ends
    // with the file.
    for (size_t at = 0; at < length; ++at) {
        if (signedImage[at] != unsignedImage[at] && !skipped(at))
            return why = "byte " + Hex(at) + " of the file was changed, not only the signature added", false;
    }
    // The up to seven bytes between the given image and the table belong to neither, so they are
    // checked on their own.
    for (size_t at = length; at < offset; ++at)
        if (signedImage[at] != 0) return why = "the padding before the certificate table is not zero", false;
    return true;
}

}  // namespace builder
