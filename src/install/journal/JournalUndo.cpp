#include <optional>

#include "guards/InstallLog.h"
#include "journal/JournalFiles.h"
#include "journal/UndoScope.h"
#include "paths/InstallPath.h"
#include "Utf8Api.h"

namespace install::journal {

// A step of an undo that could not be done, with why.
void LogUndoFailure(const std::string& what, const fs::Result& result) {
    LogFailure("failure: " + what + ": " + fs::FaultText(result.fault), result.error);
}


namespace {

struct RegistryRoot {
    HKEY root = nullptr;
    REGSAM view = 0;
};

RegistryRoot RootOf(const std::string& name) {
    if (name == "HKLM32") return {HKEY_LOCAL_MACHINE, framework::u8::kOurView};
    if (name == "HKLM") return {HKEY_LOCAL_MACHINE, 0};
    if (name == "HKCU") return {HKEY_CURRENT_USER, 0};
    return {};
}

bool Exists(const std::string& path) { return framework::fs::Look(path).exists; }

enum class Undo {
    Done,      // undone, or nothing was left to undo
    Failed,    // to be tried again (a file held open, a key denied)
    Orphaned,  // never to be done: the earlier file's folder is gone
};

// Undoes one step. Each is safe to repeat: a kill between a step and its
// record makes the next start do it again.
Undo UndoStep(const std::string& line) {
    const std::vector<std::string> f = JournalFields(line);
    if (f.empty() || f[0].size() != 1) return Undo::Done;
    switch (f[0][0]) {
    case 'D': {
        if (f.size() != 2) return Undo::Done;
        // Only when empty: a folder that holds someone's files stays, and
        // so does a link that took its place.
        const fs::Result removed = fs::RemoveFolder(f[1]);
        if (removed.Ok()) LogLine("rolled back: folder removed " + f[1]);
        const bool kept = removed.fault == fs::Fault::Missing || removed.fault == fs::Fault::Link ||
                          removed.error == ERROR_DIR_NOT_EMPTY;
        if (!removed.Ok() && !kept) LogUndoFailure("folder not removed " + f[1], removed);
        return removed.Ok() || kept ? Undo::Done : Undo::Failed;
    }
    case 'F': {
        if (f.size() != 2) return Undo::Done;
        const fs::Result deleted = fs::DeleteFile(f[1]);
        if (deleted.Ok())
            LogLine("rolled back: file deleted " + f[1]);
        else if (deleted.fault != fs::Fault::Missing)
            LogUndoFailure("file not deleted " + f[1], deleted);
        fs::DeleteFile(f[1] + kPartialSuffix);
        return deleted.Ok() || deleted.fault == fs::Fault::Missing ? Undo::Done : Undo::Failed;
    }
    case 'M': {
        // A move that never happened left the file where it was; one that
        // was undone already has no backup left.
        if (f.size() != 3 || !Exists(f[2])) return Undo::Done;
        // Across volumes a move is a copy, then a delete: a kill between
        // them leaves both names, the same bytes under each. The earlier
        // file is back already; only its copy goes.
        if (Exists(f[1]) && fs::SameBytes(f[1], f[2])) {
            const fs::Result dropped = fs::DeleteFile(f[2]);
            if (!dropped.Ok()) {
                LogUndoFailure("second copy not deleted " + f[2], dropped);
                return Undo::Failed;
            }
            LogLine("rolled back: file was back already " + f[1]);
            return Undo::Done;
        }
        const fs::Result back = fs::MoveFile(f[2], f[1]);
        if (back.Ok()) {
            LogLine("rolled back: file put back " + f[1]);
            return Undo::Done;
        }
        LogUndoFailure("file not put back " + f[1] + " from " + f[2], back);
        // Its folder is gone (removed by hand since): no retry can put it
        // back, and the backup keeps it.
        return back.fault == fs::Fault::Missing ? Undo::Orphaned : Undo::Failed;
    }
    case 'V': {
        const RegistryRoot root = f.size() == 5 ? RootOf(f[1]) : RegistryRoot{};
        if (!root.root) return Undo::Done;
        framework::UniqueRegKey key;
        LONG done = framework::u8::RegOpenKey(root.root, f[2], KEY_SET_VALUE, key, root.view);
        // A value that was not there before is not there with its key gone.
        if (done == ERROR_FILE_NOT_FOUND && f[4] == "-") return Undo::Done;
        if (done == ERROR_SUCCESS) {
            if (f[4] == "-") {
                done = framework::u8::RegDeleteValue(key.Get(), f[3]);
                if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
            } else {
                unsigned long type = 0;
                std::string data;
                if (!ParseJournalValue(f[4], type, data)) return Undo::Done;
                done = framework::u8::RegSetRaw(key.Get(), f[3], static_cast<DWORD>(type), data);
            }
        }
        if (done == ERROR_SUCCESS)
            LogLine("rolled back: registry value " + f[1] + "\\" + f[2] + " " + f[3]);
        else
            LogFailure("failure: registry value not put back " + f[1] + "\\" + f[2] + " " + f[3],
                       static_cast<DWORD>(done));
        return done == ERROR_SUCCESS ? Undo::Done : Undo::Failed;
    }
    case 'K': {
        const RegistryRoot root = f.size() == 3 ? RootOf(f[1]) : RegistryRoot{};
        if (!root.root) return Undo::Done;
        // Only while empty: what others put in since stays, and the key too.
        {
            framework::UniqueRegKey key;
            DWORD subkeys = 0, values = 0;
            if (framework::u8::RegOpenKey(root.root, f[2], KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key, root.view) ==
                    ERROR_SUCCESS &&
                RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                (subkeys || values))
                return Undo::Done;
        }
        const LONG done = framework::u8::RegDeleteKey(root.root, f[2], root.view);
        if (done == ERROR_SUCCESS) LogLine("rolled back: registry key removed " + f[1] + "\\" + f[2]);
        // A key that holds more than we put there stays.
        return done == ERROR_SUCCESS || done == ERROR_FILE_NOT_FOUND || done == ERROR_ACCESS_DENIED ? Undo::Done
                                                                                                       : Undo::Failed;
    }
    default:
        return Undo::Done;
    }
}


}  // namespace

// Undoes the steps not undone yet, last first, writing down each one done
// into the journal file.
UndoEnd UndoSteps(const std::vector<std::string>& steps, const std::set<size_t>& undone, HANDLE journal,
                  const UndoStop* stop) {
    bool failed = false, orphaned = false;
    size_t done = 0;
    // Names whose later step failed here: the new file still stands there,
    // and an earlier one with the same bytes must stay in the backups.
    std::vector<std::string> blocked;
    const auto isBlocked = [&blocked](const std::string& path) {
        for (const std::string& name : blocked)
            if (SamePath(name, path)) return true;
        return false;
    };
    for (size_t i = steps.size(); i-- > 0;) {
        if (undone.count(i)) continue;
        const std::vector<std::string> f = JournalFields(steps[i]);
        const std::string path = f.size() >= 2 ? f[1] : std::string();
        const Undo result = f.size() == 3 && f[0] == "M" && isBlocked(path) ? Undo::Failed : UndoStep(steps[i]);
        if (result != Undo::Done) {
            (result == Undo::Failed ? failed : orphaned) = true;
            if (!path.empty()) blocked.push_back(path);
            continue;
        }
        ++done;
        const bool killedBeforeTheRecord = stop && done == stop->steps && !stop->recorded;
        if (journal && !killedBeforeTheRecord) {
            const std::string line = std::string(kUndoneMark) + "\t" + std::to_string(i) + "\n";
            DWORD written = 0;
            if (!WriteFile(journal, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
                LogFailure("failure: install journal not written", GetLastError());
        }
        if (stop && done == stop->steps) return UndoEnd::Stopped;
    }
    return failed ? UndoEnd::Incomplete : orphaned ? UndoEnd::Orphaned : UndoEnd::Complete;
}

}  // namespace install::journal
