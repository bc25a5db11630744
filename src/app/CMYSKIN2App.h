// The application object: loads what the wizard's controls need, checks the
// installer's own resources and runs the wizard, then the program ends.
#pragma once

#include "Application.h"
#include <optional>

#include "InstallerLock.h"

class CMYSKIN2App : public framework::Application {
protected:
    bool InitInstance() override;

private:
    // Held while this installer runs: a second one must change nothing (nor
    // take the first one's journal for a killed run's).
    std::optional<install::InstallerLock> lock_;
};
