// The install log of /LOG=<file>: UTF-8, one line per action with a time
// stamp, each line written through at once so that the log of a killed run
// is complete up to the kill. Without an open log nothing is written.
#pragma once

#include <windows.h>

#include <string>

namespace install {

enum class LogOpen {
    Opened,
    NameRefused,  // the name is a link, or the file has other names: nothing written
    CannotWrite,  // Windows refused to open or empty it
};

// Creates (or empties) the log file, through framework::fs::OpenFileForLog:
// a name that leads to another file is refused and left as it was. With
// append, an existing log is continued: the uninstaller's hand-over copy
// writes into the log its starter opened (both may hold it). Why a log was
// not opened goes to a debugger.
LogOpen OpenInstallLog(const std::string& path, bool append = false);
void CloseInstallLog();

// text: UTF-8, as every text inside the installer is.
// Safe from the worker and the UI thread alike.
void LogLine(const std::string& text);
// The line followed by the Windows error's own text; also given to a
// debugger (OutputDebugString), log or not.
void LogFailure(const std::string& text, DWORD error);

}  // namespace install
