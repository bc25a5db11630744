// The installer's Reporter: a message box with no owner window and an OK
// button, shown by whichever thread hit the failure.
#pragma once

#include "Utf8Api.h"

#include "InstallHost.h"

namespace install {

class MessageBoxReporter : public Reporter {
public:
    void Show(const char* text, const char* caption) override {
        framework::u8::MessageBox(nullptr, text, caption, MB_OK);
    }
};

}  // namespace install
