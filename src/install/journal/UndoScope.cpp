/*
 * Decides whether each step of a journal read back from disk may be undone. StepOutsideScope
 * splits a line with JournalFields, picks a rule by its first field and field count, and returns
 * an empty string or the reason for refusal. Paths are normalised before they are compared with
 * the scope; registry steps are matched by root and names, and an earlier value must also pass the
 * scope's own restorable test. That test can be built on IsNoneOrPathValue and
 * IsNoneOrCommandValue, which decode the value through ParseJournalValue. The undo uses the same
 * two parsers, so a line means the same when judged and when run.
 */
#include "journal/UndoScope.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "paths/InstallPath.h"
#include "registration/ProgramCommand.h"
#include "Text.h"

namespace install {
namespace {

// The root of a tree counts as inside it, so a listed folder may itself be removed.
bool InTree(const std::string& path, const std::vector<std::string>& trees) {
    return std::any_of(trees.begin(), trees.end(),
                       [&](const std::string& tree) { return SamePath(path, tree) || IsBelow(path, tree); });
}

bool IsOneOf(const std::string& path, const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return SamePath(path, p); });
}

// Paths are judged in the form Windows acts on: "..", '/', trailing dots
// and short names cannot lead out, and a path that does not normalise (a
// stream, a device path) is outside by itself.
std::string Normal(const std::string& path) {
    const NormalPath normal = NormalizeDirectory(path);
    return normal.Ok() ? normal.path : std::string();
}

bool FileInScope(const std::string& path, const UndoScope& scope) {
    const std::string normal = Normal(path);
    return !normal.empty() && (InTree(normal, scope.trees) || IsOneOf(normal, scope.files));
}

// Entries of scope.folders match exactly, unlike trees: with "C:\A" listed there, "C:\A" passes
// but "C:\A\B" does not.
bool FolderInScope(const std::string& path, const UndoScope& scope) {
    const std::string normal = Normal(path);
    return !normal.empty() && (InTree(normal, scope.trees) || IsOneOf(normal, scope.folders));
}

// Registry names ignore ASCII case; nothing else about them is loose.
bool SameKeyName(const std::string& a, const std::string& b) {
    // The sizes must be compared first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A step's root: "HKLM32" (the 32-bit view, as written now) and "HKLM" (as
// earlier versions wrote it) are both HKLM to the scope.
bool SameRoot(const std::string& scopeRoot, const std::string& stepRoot) {
    const auto plain = [](const std::string& root) { return root == "HKLM32" ? std::string("HKLM") : root; };
    return plain(scopeRoot) == plain(stepRoot);
}

// Compared as raw text, without normalising: after the folder and one backslash only digits may
// follow, at least one. For folder "C:\B", "C:\B\12" passes, while "C:\B\journal.txt" and
// "C:\B\1\2" fail.
bool IsNumberedBackup(const std::string& aside, const std::string& backupFolder) {
    const std::string prefix = backupFolder + "\\";
    return aside.size() > prefix.size() && aside.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(aside.begin() + static_cast<std::ptrdiff_t>(prefix.size()), aside.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A REG_SZ content as text; nothing for any other type or a malformed one.
std::optional<std::string> JournalText(const std::string& previous) {
    unsigned long type = 0;
    std::string bytes;
    constexpr unsigned long kRegSz = 1;
    if (!ParseJournalValue(previous, type, bytes) || type != kRegSz) return std::nullopt;
    // Windows keeps text as UTF-16LE with its zero, and nothing after it.
    std::string text = framework::Utf8FromUtf16Le(bytes);
    // Converting back exposes whatever the first conversion dropped or replaced, so only text that
    // survives unchanged is accepted.
    if (framework::Utf16LeBytes(text) != bytes) return std::nullopt;
    return text;
}

}  // namespace

std::vector<std::string> JournalFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Yields at least one field, even for an empty line, and keeps empty fields: "D\t" gives "D"
    // and "".
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Reads "<decimal type>:<lowercase hex>": "1:4100" gives type 1 and the bytes 0x41 0x00. On false,
// type and bytes may already have been changed.
bool ParseJournalValue(const std::string& text, unsigned long& type, std::string& bytes) {
    const size_t colon = text.find(':');
    // Ten digits are enough for the largest 32-bit type, 4294967295.
    if (colon == std::string::npos || colon == 0 || colon > 10) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    type = std::strtoul(text.substr(0, colon).c_str(), nullptr, 10);
    const std::string hex = text.substr(colon + 1);
    if (hex.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (const char c : {hex[i], hex[i + 1]}) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
                return false;
            // Only 0-9 and a-f get this far, so "1f" becomes 1 * 16 + 15 = 31.
            value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
        }
        bytes.push_back(static_cast<char>(value));
    }
    return true;
}

bool IsNoneOrPathValue(const std::string& previous, const std::string& path) {
    // "-" records that there was no value before; undoing such a step deletes the value.
    if (previous == "-") return true;
    const std::optional<std::string> text = JournalText(previous);
    return text && SamePath(*text, path);
}

bool IsNoneOrCommandValue(const std::string& previous, const std::string& program) {
    if (previous == "-") return true;
    const std::optional<std::string> text = JournalText(previous);
    const std::optional<std::string> named = text ? LoneProgramOf(*text) : std::nullopt;
    return named && SamePath(*named, program);
}

std::string StepOutsideScope(const std::string& line, const UndoScope& scope, const std::string& backupFolder) {
    const std::vector<std::string> f = JournalFields(line);
    const std::string kind = f.empty() ? std::string() : f[0];
    if (kind == "D" && f.size() == 2) {
        if (FolderInScope(f[1], scope)) return {};
        return "a folder outside the product: " + f[1];
    }
    if (kind == "F" && f.size() == 2) {
        if (FileInScope(f[1], scope)) return {};
        return "a file outside the product: " + f[1];
    }
    // The undo moves the second path back onto the first, so both ends are checked.
    if (kind == "M" && f.size() == 3) {
        if (!FileInScope(f[1], scope)) return "a file outside the product: " + f[1];
        if (!IsNumberedBackup(f[2], backupFolder)) return "a backup outside its own folder: " + f[2];
        return {};
    }
    if (kind == "V" && f.size() == 5) {
        // The first entry with matching names decides; one without a restorable test refuses.
        for (const UndoScope::Value& v : scope.values)
            if (SameRoot(v.root, f[1]) && SameKeyName(v.key, f[2]) && SameKeyName(v.name, f[3]))
                return v.restorable && v.restorable(f[4]) ? std::string()
                                                          : "a registry value not ours to restore: " + f[2] + " " + f[3];
        return "a registry value outside the product: " + f[1] + "\\" + f[2] + " " + f[3];
    }
    if (kind == "K" && f.size() == 3) {
        for (const UndoScope::Key& k : scope.keys)
            if (SameRoot(k.root, f[1]) && SameKeyName(k.key, f[2])) return {};
        return "a registry key outside the product: " + f[1] + "\\" + f[2];
    }
    // A known letter with the wrong number of fields also ends here. Undo records do not, as
    // ReadJournal keeps them apart from the steps.
    return "a line that is no step: " + line;
}

}  // namespace install
