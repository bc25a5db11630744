// Who may start the product on the finish page. The installer runs with an
// administrator's rights on machines that standard users share; the product
// must run with the user's own. No Windows here.
#pragma once

namespace install {

// How the desktop shell, which runs as the logged-on user, answered.
enum class ShellStart {
    Started,  // it started the product
    Failed,   // it was there but could not start it
    NoShell,  // there was no desktop shell to ask
};

enum class StartStep {
    Done,           // the shell started it
    StartItself,    // the installer's own token is the user's: it may start it
    LeaveUnstarted, // only the installer's elevated token is left: not started
};

// elevated: the installer's token carries an administrator's rights, or
// they cannot be read.
StartStep StepAfterShell(ShellStart shell, bool elevated);

}  // namespace install
