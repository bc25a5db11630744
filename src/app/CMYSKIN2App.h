// The application object: loads what the wizard's controls need, checks the
// installer's own resources and runs the wizard, then the program ends.
#pragma once

#include "Application.h"

class CMYSKIN2App : public framework::Application {
protected:
    bool InitInstance() override;
};
