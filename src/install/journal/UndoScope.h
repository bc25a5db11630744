// What an undo read back from disk may touch. The journal of a killed run is
// undone by the next, elevated, start: a journal edited by someone else must
// not become a way to delete, move or write anything else. A journal that
// names a single step outside its scope is not run at all. No Windows here.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace install {

struct UndoScope {
    // Folders and files below these, and these folders themselves.
    std::vector<std::string> trees;
    // Files made or moved aside outside the trees (shortcuts, links).
    std::vector<std::string> files;
    // Folders made outside the trees (the install directory's missing
    // parents, the Start-menu folder); an undo removes them only when empty.
    std::vector<std::string> folders;
    struct Value {
        std::string root, key, name;  // "HKLM", a subkey, a value name
        // Whether a previous content ("-" for none, else "<type>:<hex>")
        // may be written back.
        std::function<bool(const std::string& previous)> restorable;
    };
    std::vector<Value> values;
    struct Key {
        std::string root, key;  // removed by an undo only when empty
    };
    std::vector<Key> keys;
};

// Why the journal line lies outside scope; empty when it lies inside. A move
// aside must go to a numbered file of backupFolder.
std::string StepOutsideScope(const std::string& line, const UndoScope& scope, const std::string& backupFolder);

// A journal line's tab-separated fields.
std::vector<std::string> JournalFields(const std::string& line);
// "<type>:<hex bytes>" back into its type and bytes; false when malformed.
bool ParseJournalValue(const std::string& text, unsigned long& type, std::string& bytes);

// A previous content that is none, or a REG_SZ text naming path (however
// spelt).
bool IsNoneOrPathValue(const std::string& previous, const std::string& path);
// A previous content that is none, or a REG_SZ command that starts program
// (however spelt), quoted or bare, with no arguments.
bool IsNoneOrCommandValue(const std::string& previous, const std::string& program);

}  // namespace install
