// What Install does before the install starts: an earlier installation is
// found, confirmed, checked for a running product and removed; the install
// directory is checked and prepared. The wizard asks through message boxes,
// the silent install answers for the administrator.
#pragma once

#include <string>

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
};

struct PreflightResult {
    PreflightStop stop = PreflightStop::None;
    std::string dir;  // where the install goes: the earlier one's place, if any
    bool Ready() const { return stop == PreflightStop::None; }
    // The user's wish or a running product ends the installer.
    bool Quits() const { return stop == PreflightStop::Declined || stop == PreflightStop::ProductRunning; }
};

PreflightResult RunInstallPreflight(const std::string& pathText, PreflightQuestions& questions,
                                    const TiXmlDocument& installList);

}  // namespace app
