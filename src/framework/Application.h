// The process's application object: start-up work in InitInstance, which
// runs the program's one modal dialog and returns; the exit code is set by
// whoever knows why the program ends.
#pragma once

namespace framework {

class Application {
public:
    virtual ~Application() = default;
    // Runs InitInstance; returns the exit code.
    int Run() {
        InitInstance();
        return exitCode_;
    }
    void SetExitCode(int code) { exitCode_ = code; }

protected:
    // False: nothing more to run (the only form our programs use).
    virtual bool InitInstance() = 0;

private:
    int exitCode_ = 0;
};

}  // namespace framework
