// The /LOG= file of a run that may not write it, shared by the installer's
// and the uninstaller's tests: a refused run (a bad line, a held lock)
// leaves an earlier log as it was, and a name that leads to another file (a
// second name of it, a symbolic link) is refused and both files stay as
// they were. Each test gives the exit code its program ends with. Windows only.
#pragma once

#include <windows.h>

#include <fstream>
#include <string>

#include "SymbolicLinks.h"

namespace testing_support {

struct LinkedLogCase {
    enum class Name {
        EarlierLog,    // a log of an earlier run of its own
        SecondName,    // a hard link to the other file
        SymbolicLink,  // a symbolic link to the other file
    };
    const char* what;
    Name name;
    bool badLine;   // an unknown switch on the line
    bool lockHeld;  // another installer holds the lock
};

inline constexpr LinkedLogCase kLinkedLogCases[] = {
    {"a bad line", LinkedLogCase::Name::EarlierLog, true, false},
    {"a held lock", LinkedLogCase::Name::EarlierLog, false, true},
    {"a second name of another file", LinkedLogCase::Name::SecondName, false, false},
    {"a symbolic link to another file", LinkedLogCase::Name::SymbolicLink, false, false},
};

// Writes the other file's bytes and makes log as the case names it; false
// when this system cannot make such a name.
inline bool MakeLogName(const LinkedLogCase& c, const std::string& log, const std::string& other,
                        const std::string& otherBytes) {
    std::ofstream(other, std::ios::binary) << otherBytes;
    switch (c.name) {
        case LinkedLogCase::Name::EarlierLog:
            std::ofstream(log, std::ios::binary) << "an earlier log\r\n";
            return true;
        case LinkedLogCase::Name::SecondName:
            return CreateHardLinkA(log.c_str(), other.c_str(), nullptr) != 0;
        case LinkedLogCase::Name::SymbolicLink:
            return MakeSymbolicLink(log, other, false);
    }
    return false;
}

// The log's name itself, never what it leads to.
inline void RemoveLogName(const std::string& log) {
    RemoveSymbolicLink(log, false);
    DeleteFileA(log.c_str());
}

}  // namespace testing_support
