/*
 * Keeps one log file for the whole process, which several threads may write to. OpenInstallLog
 * installs the handle, LogLine writes a stamped line through it and CloseInstallLog lets it go,
 * each under the same mutex. While no log is open LogLine does nothing, but LogFailure still
 * reaches a debugger.
 */
#include "guards/InstallLog.h"

#include <cstdio>
#include <mutex>

#include "FileOpen.h"
#include "Handles.h"
#include "Text.h"

namespace install {
namespace {

// Guards logFile. It is not recursive, so code that holds it must not call LogLine or LogFailure.
std::mutex logMutex;
framework::UniqueFile logFile;

// System messages end in a line break, which would split the log line, so it is trimmed: on an
// English system 5 gives "error 5: Access is denied." A code without a message gives the number
// alone.
std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length && text ? framework::Utf8(std::wstring_view(text, length)) : std::string();
    // FormatMessageW allocated this buffer itself, and LocalFree is its matching release.
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

}  // namespace

LogOpen OpenInstallLog(const std::string& path, bool append) {
    framework::fs::OpenedFile opened =
        framework::fs::OpenFileForLog(path, append ? framework::fs::LogMode::Append : framework::fs::LogMode::Replace);
    if (!opened.Ok()) {
        const std::string why = framework::fs::Describe(opened.refusal);
        // A refused name has its reason in the refusal; for other failures the Windows error is
        // added.
        OutputDebugStringW(framework::Wide("kelvo: log " + path + " not opened: " + why +
                                           (opened.NameRefused() ? "" : " (" + ErrorText(opened.error) + ")") + "\n")
                               .c_str());
        return opened.NameRefused() ? LogOpen::NameRefused : LogOpen::CannotWrite;
    }
    std::lock_guard<std::mutex> lock(logMutex);
    // Reached only after a successful open, so a failed one leaves an earlier log in use.
    logFile = std::move(opened.file);
    return LogOpen::Opened;
}

void CloseInstallLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    logFile.Reset();
}

void LogLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (!logFile) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The stamp takes 24 characters and the terminating zero.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    // Unbuffered: each line is the system's once written.
    const std::string line = stamp + text + "\r\n";
    DWORD written = 0;
    // At the end as it is now: another process may have written since.
    SetFilePointer(logFile.Get(), 0, nullptr, FILE_END);
    WriteFile(logFile.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void LogFailure(const std::string& text, DWORD error) {
    const std::string line = text + " (" + ErrorText(error) + ")";
    // A debugger sees failures even when no log was asked for.
    OutputDebugStringW(framework::Wide("kelvo: " + line + "\n").c_str());
    // LogLine takes the mutex itself, so it is not held here.
    LogLine(line);
}

}  // namespace install
