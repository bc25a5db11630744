// Every shipped binary carries the product's version resource, with the
// version of project() in its numbers and its strings. Read back the way
// Explorer's properties page reads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A build-tree path seen through Wine's Z: drive.
std::wstring WinePath(const std::string& unixPath) {
    // "/a/b" becomes "Z:\a\b". Each byte turns into one wide character, so this holds for ASCII
    // paths only.
    std::wstring path = L"Z:";
    for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

std::wstring Widen(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// "1.0.0" -> {1, 0, 0, 0}: the parts project() leaves out are 0.
std::vector<WORD> VersionNumbers(const std::string& text) {
    std::vector<WORD> numbers;
    size_t at = 0;
    while (at <= text.size() && numbers.size() < 4) {
        const size_t dot = text.find('.', at);
        // On the last part dot is npos; the huge length is cut to the end of the text by substr.
        // The cast keeps 16 bits, the width of one part in the resource.
        numbers.push_back(static_cast<WORD>(std::stoul(text.substr(at, dot - at))));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    numbers.resize(4, 0);
    return numbers;
}

// What one program's resource must say; path is the build tree's Unix path and goes through
// WinePath before use.
struct Binary {
    const char* path;
    const wchar_t* description;
    const wchar_t* fileName;
    const wchar_t* internalName;
};

// Both tests walk this table, so a program added here gets the number and the string checks alike.
const Binary kBinaries[] = {
    {KELVO_SETUP_EXE, L"Kelvo 安装程序", L"kelvo_setup.exe", L"kelvo_setup"},
    {KELVO_UNINSTALL_EXE, L"Kelvo 卸载程序", L"Uninstall.exe", L"Uninstall"},
    {KELVO_TARNIX_EXE, L"Kelvo", L"Tarnix.exe", L"Tarnix"},
};

// Holds a copy of a file's version block and looks values up in it. Fixed() and String() return
// pointers into that block, valid only as long as the object lives. Check Loaded() before calling
// the lookups.
class VersionInfo {
public:
    explicit VersionInfo(const std::wstring& path) {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        if (size == 0) return;
        data_.resize(size);
        // A failed read is cleared so that Loaded() reports it just like a file with no version
        // resource.
        if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) data_.clear();
    }
    bool Loaded() const { return !data_.empty(); }

    const VS_FIXEDFILEINFO* Fixed() const {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    // The first language and code page listed, as "llllcccc".
    std::wstring Translation() const {
        void* value = nullptr;
        UINT length = 0;
        // The length is in bytes, and one language and code page pair takes 4.
        if (!VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
            return {};
        const WORD* pair = static_cast<const WORD*>(value);
        wchar_t text[9] = {};
        // Language first, zero-padded to four digits each, since the result becomes a key in
        // String(): 0x0804 and 0x04b0 give "080404b0".
        swprintf(text, 9, L"%04x%04x", pair[0], pair[1]);
        return text;
    }
    // nullptr when the value is absent.
    const wchar_t* String(const std::wstring& translation, const wchar_t* name) const {
        const std::wstring query = L"\\StringFileInfo\\" + translation + L"\\" + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), query.c_str(), &value, &length)) return nullptr;
        return static_cast<const wchar_t*>(value);
    }

private:
    std::vector<unsigned char> data_;
};

TEST(VersionResource, NumbersAreTheProjectVersion) {
    const std::vector<WORD> v = VersionNumbers(KELVO_VERSION);
    const DWORD high = DWORD{v[0]} << 16 | v[1], low = DWORD{v[2]} << 16 | v[3];
    for (const Binary& b : kBinaries) {
        SCOPED_TRACE(b.path);
        const VersionInfo info(WinePath(b.path));
        // Ends the whole test, so binaries later in the table go unchecked; carrying on would
        // query an empty block.
        ASSERT_TRUE(info.Loaded()) << "no version resource";
        const VS_FIXEDFILEINFO* fixed = info.Fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
        // Only flags that the mask marks as valid count; bits outside it are ignored.
        EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release flags";
    }
}

TEST(VersionResource, StringsNameTheProductAndTheFile) {
    // The strings carry the version as written, so "1.0.0" stays three parts here while the
    // numeric fields are padded to four.
    const std::wstring version = Widen(KELVO_VERSION);
    for (const Binary& b : kBinaries) {
        SCOPED_TRACE(b.path);
        const VersionInfo info(WinePath(b.path));
        ASSERT_TRUE(info.Loaded()) << "no version resource";
        // Simplified Chinese, Unicode.
        const std::wstring translation = info.Translation();
        // Must hold before going on, because every string below is looked up under this key.
        ASSERT_EQ(translation, L"080404b0");
        const struct {
            const wchar_t* name;
            std::wstring expected;
        } values[] = {
            {L"CompanyName", L"Kelvo"},
            {L"ProductName", L"Kelvo"},
            {L"FileDescription", b.description},
            {L"FileVersion", version},
            {L"ProductVersion", version},
            {L"LegalCopyright", L"Copyright (C) 2026 Kelvo"},
            {L"OriginalFilename", b.fileName},
            {L"InternalName", b.internalName},
        };
        for (const auto& v : values) {
            const wchar_t* got = info.String(translation, v.name);
            // Stops on a missing value, since building a std::wstring from a null pointer below is
            // not allowed.
            ASSERT_NE(got, nullptr) << "missing " << testing::PrintToString(std::wstring(v.name));
            // Wrapped in a std::wstring to compare the text and not the pointers.
            EXPECT_EQ(std::wstring(got), v.expected) << testing::PrintToString(std::wstring(v.name));
        }
    }
}

}  // namespace
