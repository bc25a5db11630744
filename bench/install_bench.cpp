// The install run on the sample product, the worker alone: median time and
// throughput over a few runs, and the peak memory above the baseline; the
// same run with one decoding worker beside one a core, taking turns. Then,
// side by side, the whole silent install (kelvo_setup.exe /S) against it.
//   scripts/wine-run.sh $PWD/build/win64/wineprefix build/win64/bench/install_bench.exe [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/InstallList.h"
#include "InstallRun.h"
#include "payload/ExtractWorkers.h"
#include "PeakMemory.h"

namespace {

// What the uninstall entry records does not change the time.
const install::InstallSettings kSettings{{"1.0", 1, 0, "https://bench.example"}, {}};

// Messages go to the console instead of a window, so a run does not wait for a click. The count is
// how callers learn of trouble: a run with any message is treated as failed.
class PrintingReporter : public install::Reporter {
public:
    void Show(const char* text, const char* caption) override {
        std::printf("message: %s (%s)\n", text, caption);
        ++count;
    }
    int count = 0;
};

double Megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }

// The counter's frequency is fixed while the system runs, so it can be asked for at each call.
// With 10,000,000 ticks a second, a difference of 27,500,000 is 2.75 s.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Seconds of one `kelvo_setup.exe /S /NOAUTOSTART /D=dir`; negative when it fails.
double SilentInstall(const std::string& dir) {
    char own[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, own, MAX_PATH);
    std::string setup = own;
    // Keeps the folder with its trailing backslash and appends the setup's relative path. Without
    // a backslash, npos + 1 wraps to 0 and the prefix is empty.
    setup = setup.substr(0, setup.find_last_of('\\') + 1) + KELVO_SETUP_FROM_BENCH;
    // An uninstall entry left by an earlier run is removed from the 32-bit registry view before
    // the clock starts. The result is ignored, because a missing key is fine.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mertak2", KEY_WOW64_32KEY, 0);
    // The program is found by parsing this line, since CreateProcessA gets no separate name; the
    // quotes keep a path with spaces in one piece.
    std::string command = "\"" + setup + "\" /S /NOAUTOSTART /D=" + dir;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start, end;
    // Taken before the process is created, so its start-up and exit count as part of the install.
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    QueryPerformanceCounter(&end);
    // Starts as a failure, so the run also fails if the exit code cannot be read.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code == 0 ? Seconds(start, end) : -1;
}

// Adds up the resources behind the list's file entries, as stored in this program. Other kinds of
// entry are skipped, and a resource that is not found adds 0.
uint64_t ProductBytes() {
    uint64_t total = 0;
    for (const auto& e : install::ReadInstallEntries(install::InstallFileList())) {
        if (e.kind != install::InstallEntry::Kind::File) continue;
        HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(e.id), e.type.c_str());
        total += found ? SizeofResource(nullptr, found) : 0;  // compressed size, for the ratio
    }
    return total;
}

// Seconds of one install run into a fresh root with the given decoding
// workers (0: one a core); negative when it showed a message.
double TimedRun(const std::filesystem::path& root, unsigned workers) {
    std::error_code ec;
    // With the error code, a failed removal does not throw. Emptying and creating the folder both
    // come before the clock starts.
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root);
    char dir[MAX_PATH] = {};
    // At most MAX_PATH - 1 characters are copied into a zeroed array, so the text ends in a null
    // even when the path is cut.
    std::strncpy(dir, root.string().c_str(), MAX_PATH - 1);
    PrintingReporter reporter;
    install::InstallControl control;
    control.workers = workers;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    install::RunInstall(dir, install::OwnInstallSource(), kSettings, reporter, control);
    QueryPerformanceCounter(&end);
    return reporter.count == 0 ? Seconds(start, end) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0, which is raised to 1: the medians below index their
    // vectors and need at least one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "kelvo-install-bench";

    std::vector<double> seconds;
    uint64_t installed = 0;
    double peakCommit = 0, peakWorkingSet = 0;
    for (int run = 0; run < runs; ++run) {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root);
        PrintingReporter reporter;

        // A new measurement for each run. It is stopped after the end time is taken, so stopping
        // it is not timed.
        testing_support::PeakMemory memory;
        char dir[MAX_PATH] = {};
        std::strncpy(dir, root.string().c_str(), MAX_PATH - 1);
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        install::RunInstall(dir, install::OwnInstallSource(), kSettings, reporter);
        QueryPerformanceCounter(&end);
        memory.Stop();
        if (reporter.count != 0) return 1;

        seconds.push_back(static_cast<double>(end.QuadPart - start.QuadPart) /
                          static_cast<double>(frequency.QuadPart));
        // Peaks are the highest over all runs, while the time reported is the median.
        peakCommit = std::max(peakCommit, memory.CommitMb());
        peakWorkingSet = std::max(peakWorkingSet, memory.WorkingSetMb());
        // Counted afresh from the disk after each run, outside the timed part; the last run's
        // total is the one printed.
        installed = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) installed += entry.file_size();
    }
    std::sort(seconds.begin(), seconds.end());
    // The middle value for an odd number of runs, the upper of the two middle ones for an even
    // number: 4 runs give index 2, the third fastest.
    const double median = seconds[seconds.size() / 2];
    std::printf("install run, %d runs: %.1f MB installed (payloads %.1f MB)\n", runs,
                Megabytes(static_cast<double>(installed)), Megabytes(static_cast<double>(ProductBytes())));
    // The rate is installed size over median time, not payload size. The bar is printed for the
    // reader only and does not affect the exit code.
    std::printf("  median %.3f s (min %.3f, max %.3f) = %.1f MB/s; 11 s bar / 4 = 2.750 s\n", median,
                seconds.front(), seconds.back(), Megabytes(static_cast<double>(installed)) / median);
    std::printf("  peak above baseline: commit +%.1f MB, working set +%.1f MB\n", peakCommit, peakWorkingSet);
    // One decoding worker and one a core, taking turns.
    {
        std::vector<double> one, every;
        for (int run = 0; run < runs; ++run) {
            // Both settings run within each round, so a drift in the machine's speed falls on both
            // alike.
            for (const unsigned workers : {1u, 0u}) {
                const double taken = TimedRun(root, workers);
                if (taken < 0) return 1;
                (workers == 1 ? one : every).push_back(taken);
            }
        }
        std::sort(one.begin(), one.end());
        std::sort(every.begin(), every.end());
        const double oneMedian = one[one.size() / 2], everyMedian = every[every.size() / 2];
        // The factor is the gain from more workers: 3.0 s against 1.2 s prints 2.50 x.
        std::printf("one decoding worker against one a core (%u), %d runs each: median %.3f s against %.3f s = %.2f x\n",
                    install::ExtractWorkers::DefaultCount(), runs, oneMedian, everyMedian, oneMedian / everyMedian);
    }
    // The silent install and the worker alone, taking turns.
    std::vector<double> silent, worker;
    for (int run = 0; run < runs; ++run) {
        const double taken = TimedRun(root, 0);
        if (taken < 0) return 1;
        worker.push_back(taken);
        std::error_code ec;
        // The worker's files are removed so that the setup does not install over them. Unlike in
        // TimedRun, the folder is not created again here.
        fs::remove_all(root, ec);
        const double whole = SilentInstall(root.string());
        if (whole < 0) {
            std::printf("the silent install failed\n");
            return 1;
        }
        silent.push_back(whole);
    }
    std::sort(silent.begin(), silent.end());
    std::sort(worker.begin(), worker.end());
    const double silentMedian = silent[silent.size() / 2], workerMedian = worker[worker.size() / 2];
    // Here the factor is the cost of everything around the worker: 3.3 s against 3.0 s prints 1.10
    // x.
    std::printf("silent install (kelvo_setup.exe /S), %d runs beside the worker: median %.3f s against %.3f s = %.2f x\n",
                runs, silentMedian, workerMedian, silentMedian / workerMedian);
    std::error_code ec;
    // A failed clean-up is ignored; the results are already printed.
    fs::remove_all(root, ec);
    return 0;
}
