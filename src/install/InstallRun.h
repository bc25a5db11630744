// The install run: creates the product's folders below the install
// directory, extracts every payload resource into its file and records the
// product in the uninstall list. Runs on the install worker thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "InstallFileList.h"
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

// dir: the install directory in a buffer of at least 260 bytes; one trailing
// backslash is cut in place. A directory whose paths cannot fit is refused
// with a message and nothing is written.
void RunInstall(char* dir, const InstallSource& source, Reporter& reporter);

// True when the file was extracted complete under its name. Every failure is
// reported through reporter.
bool ExtractPayloadFile(const std::string& target, const ResourceBytes& payload,
                        Reporter& reporter);

class TargetFileWriter;
// The same through a given writer (tests pass one that fails).
bool ExtractPayloadInto(TargetFileWriter& writer, const ResourceBytes& payload, Reporter& reporter);

// The worker's entry; param is the InstallHost that supplies the directory.
DWORD WINAPI InstallThreadProc(LPVOID param);

}  // namespace install
