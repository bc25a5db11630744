// The application object: loads what the wizard's controls need, checks the
// installer's own resources and runs the wizard, then the program ends.
#pragma once

#include "Application.h"
#include "Handles.h"

class CMYSKIN2App : public framework::Application {
protected:
    bool InitInstance() override;

private:
    // Held while this installer runs: a second one must not take the first
    // one's journal for a killed run's and undo an install in progress.
    framework::UniqueHandle running_;
};
