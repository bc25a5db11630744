#include "SilentInstall.h"

#include <windows.h>

#include <memory>
#include <string>

#include "ExitCodes.h"
#include "FinishInstall.h"
#include "InstallDefaults.h"
#include "payload/InstallFileList.h"
#include "guards/InstallLog.h"
#include "InstallPreflight.h"
#include "InstallRun.h"
#include "OwnResources.h"
#include "settings/ProductNames.h"

namespace app {
namespace {

// An earlier installation is replaced in place; what the wizard would show
// goes to the log.
class ScriptAnswers : public PreflightQuestions {
public:
    bool ConfirmOverwrite() override {
        install::LogLine("earlier installation found: it is replaced");
        return true;
    }
    void Tell(const char* text) override { install::LogLine(std::string("stopped: ") + text); }
};

// Failures go to the log, never to a message box.
class LogReporter : public install::Reporter {
public:
    void Show(const char* text, const char* caption) override {
        install::LogLine(std::string("failure: ") + caption + ": " + text);
    }
};

class SilentHost : public install::InstallHost {
public:
    SilentHost(std::string dir, bool autoStart) : dir_(std::move(dir)), autoStart_(autoStart) {}
    std::string GetInstallPath() override { return dir_; }
    bool AutoStartChecked() override { return autoStart_; }
    install::Reporter& Failures() override { return reporter_; }

private:
    std::string dir_;
    bool autoStart_;
    LogReporter reporter_;
};

int Finish(int code) {
    install::LogLine("exit code " + std::to_string(code));
    return code;
}

}  // namespace

int RunSilentInstall(const install::SetupOptions& options, const install::UserPlaces& places) {
    install::LogLine("silent install");
    install::InstallSettings settings{{}, places};
    if (!OwnResourcesAreWhole(settings.release)) {
        install::LogLine("failure: the installer is damaged: its own resources failed their check");
        return Finish(kExitDamaged);
    }

    const std::string asked = options.dir ? *options.dir : DefaultInstallDir();
    install::LogLine("install directory " + asked);
    ScriptAnswers answers;
    const PreflightResult ready = RunInstallPreflight(asked, answers, install::InstallFileList());
    switch (ready.stop) {
    case PreflightStop::None: break;
    case PreflightStop::ProductRunning: return Finish(kExitProductRunning);
    case PreflightStop::Declined: return Finish(kExitCancelled);
    case PreflightStop::DirectoryMissing:
    case PreflightStop::PathTooLong:
    case PreflightStop::BadDirectory:
    case PreflightStop::LinkedFolder:
    case PreflightStop::UntrustedFolder:
    case PreflightStop::UntrustedDrive: return Finish(kExitBadDirectory);
    case PreflightStop::NoBackup: return Finish(kExitWriteFailed);
    }
    if (ready.dir != asked) install::LogLine("installing into " + ready.dir);

    // The same worker as the wizard's, without the progress bar's pace.
    SilentHost host(ready.dir, !options.noAutoStart);
    auto job = std::make_shared<install::InstallJob>();
    job->dir = ready.dir;
    job->settings = settings;
    job->reporter = std::make_shared<LogReporter>();
    job->journal = ready.journal;
    job->foldersMadeFrom = ready.foldersMadeFrom;
    job->workerRollsBack = false;  // the shortcuts below are made meanwhile
    framework::UniqueHandle worker = install::StartInstallWorker(job);
    // Shortcuts, links and the Run value need no files: made while the
    // worker extracts, then the wait.
    const bool registryWritten = install::FinishInstall(host, settings, job.get(), /*alongsideWorker=*/true);
    if (worker) WaitForSingleObject(worker.Get(), INFINITE);
    // The worker is done with the result: a refused Run value fails it too.
    if (!registryWritten && job->result.Succeeded()) {
        job->result.failure = install::InstallResult::Failure::Registry;
        job->result.failedPath = std::string("HKLM\\") + install::kRunKey;
    }
    install::LogLine("files written: " + std::to_string(job->result.filesWritten));
    // Undone whole when the run failed; a good one keeps no backups.
    if (job->journal) {
        if (job->result.Succeeded()) {
            job->journal->Commit();
        } else if (!job->journal->RollBack()) {
            // The machine is not as it was: that says more than why the run failed.
            install::LogLine("the earlier installation waits in " + job->journal->BackupFolder() +
                             " for the next start of the installer");
            return Finish(kExitWriteFailed);
        }
    }
    return Finish(ExitCodeFor(job->result));
}

}  // namespace app
