// The install run: creates the product's folders below the install
// directory, extracts every payload resource into its file and records the
// product in the uninstall list. Runs on the install worker thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "payload/InstallFileList.h"
#include "Handles.h"
#include "InstallHost.h"
#include "settings/InstallSettings.h"

class TiXmlDocument;

namespace install {

class InstallJournal;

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

// What one install run did. The run stops at its first failure.
struct InstallResult {
    enum class Failure {
        None,
        NoInstallDir,       // empty directory
        PathTooLong,        // a path would not fit 259 characters: nothing written
        MissingPayload,     // the list names a resource the module lacks
        CannotOpenTarget,   // a target could not be created or replaced
        UntrustedFolder,    // a folder written into is a link or others may change it
        CannotWriteTarget,  // a write or the close failed
        CorruptPayload,     // a payload, the list or the checksum table failed its check
        Registry,           // the uninstall entry could not be written
        NoWorker,           // the worker thread could not be started
        Cancelled,          // the user cancelled
    };
    Failure failure = Failure::None;
    std::string failedPath;  // the file or key of the first failure
    size_t foldersCreated = 0;
    size_t filesWritten = 0;
    uint64_t bytesWritten = 0;  // the written files' sizes, for the uninstall entry
    bool Succeeded() const { return failure == Failure::None; }
};

// How a run is watched: the journal that records (and can undo) each step,
// and the user's cancel, looked at between blocks of every file.
struct InstallControl {
    InstallJournal* journal = nullptr;  // none: earlier files are deleted, not kept aside
    const std::atomic<bool>* cancel = nullptr;
    std::string foldersMadeFrom;  // recorded in the entry for the uninstaller
    unsigned workers = 0;         // threads that decode files; 0: one a core
    // Called on the run's thread before each step of the list (its path)
    // and, once every file is written, before the entry (its key): tests
    // stop the run there.
    std::function<void(const std::string& step)> beforeStep = nullptr;
};

// dir: the install directory (UTF-8); one trailing backslash is cut;
// settings: what the uninstall entry records of the release and the
// shortcuts' places. A
// directory whose paths cannot fit is refused
// with a message and nothing is written; so is a module whose checksum
// table or install list fails its check. Each payload must decode to the
// size and CRC-32 its table gives, or it is not put in place. The run stops
// at the first failure (shown once) or the cancel; undoing what it did is
// the journal's owner's call.
InstallResult RunInstall(std::string dir, const InstallSource& source, const InstallSettings& settings,
                         Reporter& reporter, const InstallControl& control = {});

struct PayloadSum;
class PayloadChecksums;
enum class Codec : uint8_t;

// The table that every payload is checked against, itself checked against
// the install list it was made with. False when either is missing or they
// disagree: the installer is damaged.
bool ReadPayloadChecksums(HMODULE module, PayloadChecksums& sums);
// True when the file was extracted complete under its name and its bytes
// are the expected ones. Every failure is reported through reporter.
bool ExtractPayloadFile(const std::string& target, const ResourceBytes& payload, const PayloadSum& expected,
                        Reporter& reporter, Codec codec);

class TargetFileWriter;
// The same through a given writer (tests pass one that fails).
bool ExtractPayloadInto(TargetFileWriter& writer, const ResourceBytes& payload, const PayloadSum& expected,
                        Reporter& reporter, Codec codec);

// One install on the worker thread. The job is shared by the thread that
// starts it and the worker, so the wizard may close while the worker runs:
// whatever the worker uses lives until the worker is done with it.
struct InstallJob {
    std::string dir;  // taken from the path field when the install starts
    InstallSettings settings;
    std::shared_ptr<Reporter> reporter;
    // Begun by the preflight; the worker undoes it when the run fails or is
    // cancelled, the finish step commits it.
    std::shared_ptr<InstallJournal> journal;
    // The outermost folder the preflight made for the install directory.
    std::string foldersMadeFrom;
    // False when the starter undoes the journal itself (it adds to it while
    // the worker runs).
    bool workerRollsBack = true;
    std::atomic<bool> cancel{false};
    InstallResult result;  // read only once installDone is set
};

// Starts the worker on the job; an empty handle when no thread could be
// made (the result then says so; installDone is set as if it had run).
framework::UniqueHandle StartInstallWorker(std::shared_ptr<InstallJob> job, DWORD* threadId = nullptr);

// The worker's entry: runs the job, undoes it through its journal if it
// failed or was cancelled, then sets installDone. param is a
// std::shared_ptr<InstallJob>* that the worker takes over and frees.
DWORD WINAPI InstallThreadProc(LPVOID param);

}  // namespace install
