// What Install does before the install starts: an earlier installation is
// found, confirmed, checked for a running product and removed; the install
// directory is checked and prepared. The wizard asks through message boxes,
// the silent install answers for the administrator.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "journal/InstallJournal.h"

class TiXmlDocument;

namespace app {

class PreflightQuestions {
public:
    // An earlier installation is there: may it be replaced?
    virtual bool ConfirmOverwrite() = 0;
    // Why the install cannot go on.
    virtual void Tell(const char* text) = 0;

protected:
    ~PreflightQuestions() = default;
};

enum class PreflightStop {
    None,              // ready: the install may start into dir
    Declined,          // the earlier installation is to stay
    ProductRunning,    // the earlier installation's program runs
    DirectoryMissing,  // the directory's drive or root does not exist
    PathTooLong,       // more than 259 characters
    BadDirectory,      // a name Windows does not allow (< > " | ? * :, dots only)
    NoBackup,          // the journal and backup folder could not be made
    LinkedFolder,      // a folder on the way is a link (junction, symbolic link, mount point)
    UntrustedFolder,   // a folder on the way is owned by, or open to, someone else
    UntrustedDrive,    // not a fixed drive, or its volume keeps no rights
};

struct PreflightResult {
    PreflightStop stop = PreflightStop::None;
    // Where the install goes, in its one canonical spelling: the earlier
    // installation's place, if any.
    std::string dir;
    // Begun before anything is touched: the earlier installation's files
    // are moved aside into it. The install run goes on with it.
    std::shared_ptr<install::InstallJournal> journal;
    // The outermost folder made for the install directory, this time or by
    // the earlier installation there; empty when the directory was there.
    std::string foldersMadeFrom;
    bool Ready() const { return stop == PreflightStop::None; }
    // The user's wish or a running product ends the installer.
    bool Quits() const { return stop == PreflightStop::Declined || stop == PreflightStop::ProductRunning; }
};

// afterJudging: called once the folders are judged and the journal has
// begun, before any folder is made (the tests make one there).
PreflightResult RunInstallPreflight(const std::string& pathText, PreflightQuestions& questions,
                                    const TiXmlDocument& installList,
                                    const std::function<void()>& afterJudging = {});

}  // namespace app
