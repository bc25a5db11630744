/*
 * Writes timestamped UTF-8 lines to the install log and adds the system's text for an error code
 * to failures. One file handle serves the whole process, and each use of it holds logMutex, so
 * lines from different threads do not mix. While no log is open, a line is dropped without an
 * error.
 */
#include "InstallLog.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "Handles.h"

namespace install {
namespace {

std::mutex logMutex;
framework::UniqueFile logFile;

std::string Utf8Of(const std::string& ansi) {
    // Called without a buffer, this returns the number of UTF-16 units needed. The explicit size
    // means no terminator is counted. Empty text gives 0 and ends here.
    const int wide = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (wide <= 0) return {};
    std::vector<wchar_t> utf16(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), utf16.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::string ErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    // System messages end in a line break that would split the log line. On an English system code
    // 5 gives "error 5: Access is denied.", and a code without a text keeps just its number.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

}  // namespace

bool OpenInstallLog(const std::string& path, bool append) {
    std::lock_guard<std::mutex> lock(logMutex);
    // OPEN_ALWAYS keeps what an existing file holds, CREATE_ALWAYS empties it.
    logFile.Reset(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(logFile);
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
    // Date 10, time 12 and two spaces make 24 characters, 25 with the terminator.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    // Unbuffered: each line is the system's once written.
    const std::string line = stamp + Utf8Of(text) + "\r\n";
    DWORD written = 0;
    // At the end as it is now: another process may have written since.
    SetFilePointer(logFile.Get(), 0, nullptr, FILE_END);
    WriteFile(logFile.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void LogFailure(const std::string& text, DWORD error) {
    const std::string line = text + " (" + ErrorText(error) + ")";
    // A debugger sees failures even when no log was asked for.
    OutputDebugStringA(("kelvo: " + line + "\n").c_str());
    // LogLine locks logMutex, which is not recursive, so it must not be held here.
    LogLine(line);
}

}  // namespace install
