// Peak memory of this process above where it stood when sampling began, in
// MB. The process's own peak counters would include everything before the
// work measured, so a thread samples instead, every 2 ms, until Stop().
#pragma once

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace testing_support {

class PeakMemory {
public:
    PeakMemory() : before_(Now()), commit_(before_.PagefileUsage), workingSet_(before_.WorkingSetSize) {
        sampler_ = std::thread([this] {
            while (running_.load()) {
                const auto now = Now();
                commit_ = std::max(commit_, now.PagefileUsage);
                workingSet_ = std::max(workingSet_, now.WorkingSetSize);
                Sleep(2);
            }
        });
    }
    ~PeakMemory() { Stop(); }
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    void Stop() {
        running_.store(false);
        if (sampler_.joinable()) sampler_.join();
    }
    double CommitMb() const { return Mb(commit_ - before_.PagefileUsage); }
    double WorkingSetMb() const { return Mb(workingSet_ - before_.WorkingSetSize); }
    double BaselineWorkingSetMb() const { return Mb(before_.WorkingSetSize); }

private:
    static PROCESS_MEMORY_COUNTERS_EX Now() {
        PROCESS_MEMORY_COUNTERS_EX counters = {};
        counters.cb = sizeof counters;
        GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters);
        return counters;
    }
    static double Mb(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

    const PROCESS_MEMORY_COUNTERS_EX before_;
    SIZE_T commit_;
    SIZE_T workingSet_;
    std::atomic<bool> running_{true};
    std::thread sampler_;
};

}  // namespace testing_support
