// The product's entry in the system's list of installed programs.
#pragma once

#include <string>

#include "InstallHost.h"

namespace install {

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mertak2";

// dir: the install directory without a trailing backslash. False (and a
// message) when the key cannot be opened or a value would not fit 259
// characters; nothing is written then.
bool RegisterUninstall(const std::string& dir, Reporter& reporter);

}  // namespace install
