// The application object: loads what the wizard's controls need, checks the
// installer's own resources and runs the wizard, then the program ends.
#pragma once

#include "Application.h"
#include <functional>
#include <optional>
#include <string>

#include "guards/InstallerLock.h"

class CMYSKIN2App : public framework::Application {
public:
    // Whom the installer's token stands for, as SID text; nullopt when the
    // token cannot be read.
    using TokenUser = std::function<std::optional<std::string>()>;
    // The shipped program asks its own token; a test build of it, which is
    // never shipped, hands in another account.
    explicit CMYSKIN2App(TokenUser tokenUser);

protected:
    bool InitInstance() override;

private:
    TokenUser tokenUser_;
    // Held while this installer runs: a second one must change nothing (nor
    // take the first one's journal for a killed run's).
    std::optional<install::InstallerLock> lock_;
};
