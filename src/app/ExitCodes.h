// The exit code an install's result ends the installer with (the codes: ExitCodeValues.h).
#pragma once

#include "ExitCodeValues.h"
#include "InstallRun.h"

namespace app {

// Failures that scripts need not tell apart share a code: NoWorker, for instance, ends as a failed
// write.
inline ExitCode ExitCodeFor(const install::InstallResult& result) {
    using Failure = install::InstallResult::Failure;
    switch (result.failure) {
    case Failure::None: return kExitInstalled;
    case Failure::NoInstallDir:
    case Failure::PathTooLong:
    case Failure::UntrustedFolder: return kExitBadDirectory;
    case Failure::MissingPayload:
    case Failure::CorruptPayload: return kExitDamaged;
    case Failure::Registry: return kExitRegistryFailed;
    case Failure::Cancelled: return kExitCancelled;
    case Failure::CannotOpenTarget:
    case Failure::CannotWriteTarget:
    case Failure::NoWorker: return kExitWriteFailed;
    }
    // The switch has no default, so a compiler can warn about an enumerator left out. A value
    // outside the list lands here and ends as a failure.
    return kExitWriteFailed;
}

}  // namespace app
