// What the install engine needs from the wizard, as small interfaces so that
// the engine runs and is tested without the main window.
#pragma once

#include <string>

namespace install {

// Shows a failure to the user. The installer's reporter is a message box
// with no owner; tests record the calls instead.
class Reporter {
public:
    virtual void Show(const char* text, const char* caption) = 0;

protected:
    ~Reporter() = default;
};

class InstallHost {
public:
    // The path field's text (control 1013).
    virtual std::string GetInstallPath() = 0;
    // The auto-start box (control 1017).
    virtual bool AutoStartChecked() = 0;
    virtual Reporter& Failures() = 0;

protected:
    ~InstallHost() = default;
};

}  // namespace install
