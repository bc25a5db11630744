/*
 * Ctrl-C, Ctrl-Break or a termination signal only raises one process-wide flag, which nothing here
 * lowers again; long-running work has to poll it through Interrupted().
 */
#include "Interrupt.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace builder {
namespace {

std::atomic<bool> interrupted{false};

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
    // FALSE passes other events, such as a closing console, on to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupted = true;
    return TRUE;
}
#else
extern "C" void OnSignal(int) { interrupted = true; }
#endif

}  // namespace

void CatchInterrupts() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#endif
}

bool Interrupted() { return interrupted.load(std::memory_order_relaxed); }

}  // namespace builder
