// The install run: creates the product's folders below the install
// directory, extracts every payload resource into its file and records the
// product in the uninstall list. Runs on the install worker thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "InstallFileList.h"
#include "Handles.h"
#include "InstallHost.h"

class TiXmlDocument;

namespace install {

// Set once, with release ordering, when the worker has finished; the finish
// step reads it with acquire ordering.
extern std::atomic<bool> installDone;

// Where the list and its payloads come from: the installer's own module by
// default, a test's resources in the tests.
struct InstallSource {
    const TiXmlDocument& list;
    HMODULE module;
};
InstallSource OwnInstallSource();

// What one install run did. The run goes on past a failed file, so the
// first failure is kept and the rest only shown.
struct InstallResult {
    enum class Failure {
        None,
        NoInstallDir,       // empty directory
        PathTooLong,        // a path would not fit 259 characters: nothing written
        MissingPayload,     // the list names a resource the module lacks
        CannotOpenTarget,   // a target could not be created or replaced
        CannotWriteTarget,  // a write or the close failed
        CorruptPayload,     // a stream ended early or broke the coder's model
        Registry,           // the uninstall entry could not be written
        NoWorker,           // the worker thread could not be started
    };
    Failure failure = Failure::None;
    std::string failedPath;  // the file or key of the first failure
    size_t foldersCreated = 0;
    size_t filesWritten = 0;
    uint64_t bytesWritten = 0;  // the written files' sizes, for the uninstall entry
    bool Succeeded() const { return failure == Failure::None; }
};

// dir: the install directory in a buffer of at least 260 bytes; one trailing
// backslash is cut in place. A directory whose paths cannot fit is refused
// with a message and nothing is written.
InstallResult RunInstall(char* dir, const InstallSource& source, Reporter& reporter);

// True when the file was extracted complete under its name. Every failure is
// reported through reporter.
bool ExtractPayloadFile(const std::string& target, const ResourceBytes& payload,
                        Reporter& reporter);

class TargetFileWriter;
// The same through a given writer (tests pass one that fails).
bool ExtractPayloadInto(TargetFileWriter& writer, const ResourceBytes& payload, Reporter& reporter);

// One install on the worker thread. The job is shared by the thread that
// starts it and the worker, so the wizard may close while the worker runs:
// whatever the worker uses lives until the worker is done with it.
struct InstallJob {
    std::string dir;  // taken from the path field when the install starts
    std::shared_ptr<Reporter> reporter;
    InstallResult result;  // read only once installDone is set
};

// Starts the worker on the job; an empty handle when no thread could be
// made (the result then says so; installDone is set as if it had run).
framework::UniqueHandle StartInstallWorker(std::shared_ptr<InstallJob> job, DWORD* threadId = nullptr);

// The worker's entry: runs the job, then sets installDone. param is a
// std::shared_ptr<InstallJob>* that the worker takes over and frees.
DWORD WINAPI InstallThreadProc(LPVOID param);

}  // namespace install
