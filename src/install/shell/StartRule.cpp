/*
 * Turns the shell's answer into the next step; Failed and NoShell count alike.
 */
#include "shell/StartRule.h"

namespace install {

StartStep StepAfterShell(ShellStart shell, bool elevated) {
    if (shell == ShellStart::Started) return StartStep::Done;
    return elevated ? StartStep::LeaveUnstarted : StartStep::StartItself;
}

}  // namespace install
