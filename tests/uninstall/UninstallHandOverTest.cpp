// The uninstaller's hand-over under Wine, with look-alike system DLLs in the
// temporary folder and beside the uninstaller: neither process loads one,
// and the copy runs alone in a folder that did not exist before and that
// goes with it at the next start.
//
// Windows looks for a DLL that is not a KnownDLL in the program's folder
// first; Wine does the same for a DLL whose override says native first, so
// the uninstaller runs with the planted names set to "n,b".
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "paths/InstallPath.h"
#include "InstallTestSupport.h"
#include "InstallTraces.h"
#include "settings/ProductNames.h"
#include "TestFiles.h"
#include "Handles.h"

namespace {

using namespace install_test;
using testing_support::TempDir;

// Names the uninstaller, or a system DLL on its behalf, could load by name.
const char* const kPlanted[] = {"msimg32", "comctl32", "riched20", "propsys",
                                "profapi", "cryptbase", "bcrypt"};

std::string TempFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, path);
    std::string folder(path, length);
    install::CutTrailingBackslash(folder);
    return folder;
}

// The planted DLLs in a folder for the test's length.
class PlantedDlls {
public:
    explicit PlantedDlls(const std::string& folder) {
        for (const char* name : kPlanted) {
            const std::string target = folder + "\\" + name + ".dll";
            const std::string source = WinePath(KELVO_PLANTED_DIR) + "\\" + name + ".dll";
            if (CopyFileA(source.c_str(), target.c_str(), FALSE)) {
                placed_.push_back(target);
            } else {
                ADD_FAILURE() << "cannot plant " << target << " (error " << GetLastError() << ")";
            }
        }
    }
    ~PlantedDlls() {
        for (const std::string& path : placed_) DeleteFileA(path.c_str());
    }
    PlantedDlls(const PlantedDlls&) = delete;
    PlantedDlls& operator=(const PlantedDlls&) = delete;

private:
    std::vector<std::string> placed_;
};

std::string Environment(const char* name) {
    char value[4096] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? value : "";
}

// An environment variable for the test's length; programs started meanwhile
// inherit it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : name_(name), old_(Environment(name)), had_(GetEnvironmentVariableA(name, nullptr, 0) > 0) {
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_;
};

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// What is to be deleted at the next start, in order: the sources of the
// pending renames that have no destination.
std::vector<std::string> PendingDeletions() {
    std::vector<std::string> out;
    framework::UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ | KEY_WOW64_32KEY, key.Receive()) != ERROR_SUCCESS)
        return out;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return out;
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return out;
    // Pairs of strings: source, then destination (empty for a deletion).
    std::vector<std::wstring> strings;
    for (const wchar_t* p = data.data(); p < data.data() + size / sizeof(wchar_t);) {
        std::wstring s(p);
        p += s.size() + 1;
        strings.push_back(s);
    }
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
        if (!strings[i + 1].empty()) continue;
        std::wstring source = strings[i];
        if (source.rfind(L"\\??\\", 0) == 0) source.erase(0, 4);
        out.push_back(Narrow(source));
    }
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    framework::UniqueFind find(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!find) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find.Get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

// The markers the planted DLLs left: "<dll> loaded by <program>".
std::vector<std::string> Markers(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : FolderNames(folder)) {
        const auto bytes = ReadBytes(folder + "\\" + name);
        std::wstring loader(bytes.size() / 2, L'\0');
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(loader.size() * 2),
                  reinterpret_cast<unsigned char*>(loader.data()));
        out.push_back(name + " by " + Narrow(loader));
    }
    return out;
}

// Starts the program in a job of its own and waits until it and every
// program it started have ended; its exit code.
DWORD RunWithChildren(const std::string& commandLine) {
    framework::UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
    framework::UniqueHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.Get(), port.Get()};
    if (!job || !port ||
        !SetInformationJobObject(job.Get(), JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association)) {
        ADD_FAILURE() << "no job to run " << commandLine << " in";
        return 0xFFFFFFFF;
    }
    std::string command = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Suspended until it is in the job, so that whatever it starts is too.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << commandLine;
        return 0xFFFFFFFF;
    }
    framework::UniqueHandle p(process.hProcess), t(process.hThread);
    if (!AssignProcessToJobObject(job.Get(), p.Get())) {
        TerminateProcess(p.Get(), 0xFFFFFFFF);
        ADD_FAILURE() << "cannot put " << commandLine << " in a job";
        return 0xFFFFFFFF;
    }
    ResumeThread(t.Get());
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (!GetQueuedCompletionStatus(port.Get(), &message, &key, &detail, 60000)) {
            TerminateJobObject(job.Get(), 0xFFFFFFFF);
            ADD_FAILURE() << commandLine << ": it or a program it started still runs after a minute";
            return 0xFFFFFFFF;
        }
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) break;
    }
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(p.Get(), &code);
    return code;
}

// "kvu" and 32 hex digits: 128 random bits.
bool IsHandOverName(const std::string& name) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    return name.size() == 35 && name.rfind("kvu", 0) == 0 && std::all_of(name.begin() + 3, name.end(), hex);
}

// Runs what the system runs at its next start; Wine's wineboot does the
// pending deletions on a restart.
void NextStart() {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string command = "\"" + std::string(system) + "\\wineboot.exe\" --restart";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    framework::UniqueHandle p(process.hProcess), t(process.hThread);
    ASSERT_EQ(WaitForSingleObject(p.Get(), 60000), WAIT_OBJECT_0);
}

TEST(UninstallHandOver, CopyRunsAloneInAFreshFolderLoadsNoPlantedDllAndGoesAtTheNextStart) {
    const testing_support::PrefixLeftAsFound prefix;
    TempDir install, markers;
    const std::string obelin = install.path() + install::kProductFolder;
    const std::string uninstaller = install.path() + install::kUninstaller;
    ASSERT_TRUE(CreateDirectoryA(obelin.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(WinePath(KELVO_UNINSTALLER).c_str(), uninstaller.c_str(), TRUE));
    const std::string temp = TempFolder();
    const PlantedDlls besideUninstaller(obelin), inTemp(temp);

    std::string names;
    for (const char* name : kPlanted) names += std::string(names.empty() ? "" : ",") + name;
    const ScopedEnvironment overrides("WINEDLLOVERRIDES",
                                      Environment("WINEDLLOVERRIDES") + ";" + names + "=n,b");
    const ScopedEnvironment markerFolder("KELVO_PLANT_MARKERS", markers.path());

    const std::vector<std::string> pendingBefore = PendingDeletions();
    const std::vector<std::string> tempBefore = FolderNames(temp);
    EXPECT_EQ(RunWithChildren("\"" + uninstaller + "\" /S"), 0u);

    EXPECT_EQ(Markers(markers.path()), std::vector<std::string>{}) << "planted DLLs were loaded";
    // The copy deleted the uninstaller it came from.
    EXPECT_FALSE(Exists(uninstaller));

    std::vector<std::string> added = PendingDeletions();
    ASSERT_GE(added.size(), pendingBefore.size());
    EXPECT_EQ(std::vector<std::string>(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(pendingBefore.size())),
              pendingBefore)
        << "the deletions pending before were changed";
    added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(pendingBefore.size()));
    // The copy, then its folder: a folder goes at the next start only once empty.
    ASSERT_EQ(added.size(), 2u) << "pending deletions: " << testing::PrintToString(added);
    const std::string folder = added[1];
    EXPECT_EQ(Lower(added[0]), Lower(folder + "\\Uninstall.exe"));
    EXPECT_EQ(Lower(install::FolderOf(folder)), Lower(temp)) << folder;
    const std::string name = folder.substr(folder.rfind('\\') + 1);
    EXPECT_TRUE(IsHandOverName(name)) << name;
    EXPECT_EQ(std::count(tempBefore.begin(), tempBefore.end(), name), 0) << name << " existed before";
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"Uninstall.exe"});

    NextStart();
    EXPECT_FALSE(Exists(added[0]));
    EXPECT_FALSE(Exists(folder));
}

}  // namespace
