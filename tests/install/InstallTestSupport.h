// Helpers of the install engine tests under Wine.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "InstallHost.h"
#include "settings/InstallSettings.h"

namespace install_test {

// Records what would have been shown in message boxes.
class RecordingReporter : public install::Reporter {
public:
    void Show(const char* text, const char* caption) override { shown.emplace_back(text, caption); }
    std::vector<std::pair<std::string, std::string>> shown;
};

class FakeHost : public install::InstallHost {
public:
    FakeHost(std::string dir, bool autoStart) : dir_(std::move(dir)), autoStart_(autoStart) {}
    std::string GetInstallPath() override { return dir_; }
    bool AutoStartChecked() override { return autoStart_; }
    install::Reporter& Failures() override { return reporter; }
    RecordingReporter reporter;

private:
    std::string dir_;
    bool autoStart_;
};

// The release settings this build embeds (KELVO_VERSION, KELVO_PRODUCT_URL)
// and a user's places.
install::InstallSettings BuildSettings();

// A sample file the test payloads were made from, as a Windows path.
std::string SamplePath(const std::string& name);
// A build-tree Unix path seen through Wine's Z: drive.
std::string WinePath(const std::string& unixPath);

std::vector<unsigned char> ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// A well-known SID's bytes; empty when Windows cannot make it.
std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type);
void WriteText(const std::string& path, const std::string& text);

// Paths and texts are UTF-8, as in the installer.
// A REG_SZ value (UTF-8) and its stored length in bytes; nullopt when absent.
struct RegString {
    std::string text;
    DWORD size;
};
std::optional<RegString> ReadRegString(HKEY root, const char* key, const char* name);
void DeleteRegValue(HKEY root, const char* key, const char* name);
// Writes a REG_SZ value into an existing key, as Windows stores text; true
// when written.
bool WriteRegString(HKEY root, const char* key, const char* name, const std::string& text);

// Parses a list given in the test.
void LoadList(TiXmlDocument& doc, const std::string& xml);

// Every file and folder below root, relative to it, sorted.
std::vector<std::string> ListTree(const std::string& root);
// Removes a folder and everything below it, read-only files included.
void RemoveTree(const std::string& path);

}  // namespace install_test
