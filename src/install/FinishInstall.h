// The finish step: waits for the install worker, then gives the product its
// Start-menu folder, shortcuts, web links and, if chosen, the auto-start value.
#pragma once

#include <string>
#include <vector>

#include "InstallHost.h"
#include "settings/InstallSettings.h"

namespace install {

struct InstallJob;

// Runs on the UI thread; blocks until installDone. The web links lead to
// the release's address; the desktop and Quick Launch shortcuts go to the
// settings' places. Balances its own COM
// initialisation. Every item is attempted whatever happened to the others.
// With a job: nothing is made when its run failed, and every item goes
// through its journal (an earlier shortcut is moved aside, not overwritten).
// alongsideWorker: the items are made while the worker still extracts (none
// of them needs the files), and the wait comes last; the caller undoes the
// journal if the run fails. The silent install's way: it has no bar to wait for.
// False when the auto-start value could not be written: the install has
// failed (the caller undoes it). Shortcuts and links are best effort, each
// failure logged.
bool FinishInstall(InstallHost& host, const InstallSettings& settings, InstallJob* job = nullptr,
                   bool alongsideWorker = false);

// Where the finish step puts the product's shell entries for places.
struct ShellEntryPaths {
    std::string startMenu;           // the product's Start-menu folder; empty when unknown
    std::vector<std::string> files;  // every shortcut and web link
};
ShellEntryPaths ProductShellEntries(const UserPlaces& places);
// The everyone's part: the Start-menu folder, its shortcuts and links.
ShellEntryPaths StartMenuEntries();
// The desktop and Quick Launch shortcuts for places, in the profile of the
// account that asks (the all-users desktop for the local system account's
// places); the uninstall entry records them.
std::vector<std::string> UserShortcuts(const UserPlaces& places);

// The all-users Start-menu programs folder: the "Common Programs" value of
// HKLM's Shell Folders key, else the shell's own answer (Wine has no value).
std::string CommonProgramsFolder();

}  // namespace install
