// The next start after a killed install: the journal it left is read back,
// judged, and undone, which puts the earlier installation back.
#pragma once

#include <functional>
#include <string>

#include "journal/InstallJournal.h"
#include "journal/UndoScope.h"

namespace install {

// What an install into a directory can have done.
using UndoScopeOf = std::function<UndoScope(const std::string& installDir)>;

struct Recovery {
    enum class Outcome {
        Nothing,     // no journal pending
        Undone,      // a killed install was undone: the earlier installation is back
        Incomplete,  // some step could not be undone: everything stays for the next start
        Refused,     // a journal that is not ours to run: left for an administrator
    };
    Outcome outcome = Outcome::Nothing;
    std::string backup;  // the backup folder the pointer names
};

// At start-up, before anything else: a journal left by a killed install (or
// by an undo that could not finish) is undone from where it stopped,
// restoring the earlier installation; replayed any number of times it ends
// as one clean undo. A journal with a step outside scopeOf(its install
// directory) is not run at all: it is logged and left where it is.
Recovery RecoverInterruptedInstall(const UndoScopeOf& scopeOf, const UndoStop* stop = nullptr);

// The backup folder of an install that has not finished (killed, or its
// undo not done yet); empty when none is pending. The uninstaller leaves
// such a machine to the installer, whose next start puts it back.
std::string PendingInstall();

}  // namespace install
