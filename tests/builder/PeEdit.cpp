// pe_edit: rewrites a stub's resources for the pefile check
// (check_pe_resources.py), which judges the result with another reader.
//
//   pe_edit IN OUT [--set TYPE NAME LANGUAGE FILE]... [--remove TYPE NAME]...
//                  [--version A.B.C.D LANGUAGE [KEY=VALUE]...]
// TYPE and NAME are numbers or names; LANGUAGE is a number (0x0409 or 1033).
// --version replaces every language of the version resource 16/1 with one
// made by VersionInfo, its texts in the order given. Exit 0, or 1 with a
// reason on stderr and OUT not written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PeImage.h"
#include "VersionInfo.h"

namespace {

using builder::PeImage;
using builder::ResourceKey;

// Replaces whatever out held. An empty file is a success with no bytes, so --set can store a
// resource of zero length.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Buffered bytes may reach the disk only here, so the stream is tested after the close; tested
    // before it, a full disk could pass as success.
    out.close();
    return static_cast<bool>(out);
}

// Base 0 lets strtoul take 0x0409 and 1033 as the same value. The whole text must be a number, so
// 7abc fails at the a. Empty text is refused first because strtoul would leave end on the
// terminator and yield 0.
bool Number(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return *end == 0 && value <= limit;
}

// 10 becomes id 10 and 0x10 becomes id 16; DAT, or a number over 65535 such as 70000, becomes a
// name.
ResourceKey Key(const std::string& text) {
    unsigned long id = 0;
    return Number(text, 0xFFFF, id) ? ResourceKey::Id(static_cast<uint16_t>(id)) : ResourceKey::Name(text);
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "pe_edit: %s\n", reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) return Fail("usage: pe_edit IN OUT [--set T N L FILE]... [--remove T N]... [--version ...]");
    std::vector<uint8_t> bytes;
    if (!ReadFile(args[0], bytes)) return Fail("cannot read " + args[0]);
    PeImage pe;
    std::string error;
    if (!PeImage::Parse(std::move(bytes), pe, error)) return Fail(args[0] + ": " + error);

    // Each option's branch moves i past its own values. An option short of its values fails its
    // size test and ends in the last branch, which reports it.
    for (size_t i = 2; i < args.size();) {
        unsigned long language = 0;
        if (args[i] == "--set" && i + 4 < args.size()) {
            builder::Resource r;
            r.type = Key(args[i + 1]);
            r.name = Key(args[i + 2]);
            if (!Number(args[i + 3], 0xFFFF, language)) return Fail("bad language " + args[i + 3]);
            r.language = static_cast<uint16_t>(language);
            if (!ReadFile(args[i + 4], r.data)) return Fail("cannot read " + args[i + 4]);
            pe.Set(std::move(r));
            i += 5;
        } else if (args[i] == "--remove" && i + 2 < args.size()) {
            if (!pe.Remove(Key(args[i + 1]), Key(args[i + 2])))
                return Fail("no resource " + args[i + 1] + "/" + args[i + 2]);
            i += 3;
        } else if (args[i] == "--version" && i + 2 < args.size()) {
            builder::VersionFields fields;
            unsigned n[4];
            if (std::sscanf(args[i + 1].c_str(), "%u.%u.%u.%u", &n[0], &n[1], &n[2], &n[3]) != 4)
                return Fail("bad version " + args[i + 1]);
            for (int k = 0; k < 4; ++k) fields.numbers[k] = static_cast<uint16_t>(n[k]);
            if (!Number(args[i + 2], 0xFFFF, language)) return Fail("bad language " + args[i + 2]);
            fields.language = static_cast<uint16_t>(language);
            // The texts end at the next argument that starts with --, which leaves i on that
            // option for the outer loop.
            for (i += 3; i < args.size() && args[i].rfind("--", 0) != 0; ++i) {
                // The first = divides, so Comments=a=b gives the key Comments and the text a=b.
                const size_t eq = args[i].find('=');
                if (eq == std::string::npos) return Fail("bad text " + args[i] + " (KEY=VALUE)");
                fields.strings.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
            }
            builder::Resource r;
            r.type = ResourceKey::Id(16);
            r.name = ResourceKey::Id(1);
            r.language = fields.language;
            r.data = builder::VersionInfo(fields);
            if (r.data.empty()) return Fail("the version texts do not fit a version resource");
            // Set replaces just the same language, so the others go first. After Set this call
            // would remove the new resource as well. Its result is ignored since the image may
            // hold no version resource yet.
            pe.Remove(r.type, r.name);
            pe.Set(std::move(r));
        } else {
            return Fail("unknown or incomplete argument " + args[i]);
        }
    }
    std::vector<uint8_t> out;
    // The image is built whole in memory before OUT is opened, since opening truncates it.
    if (!pe.Write(out, error)) return Fail(error);
    if (!WriteFile(args[1], out)) return Fail("cannot write " + args[1]);
    return 0;
}
