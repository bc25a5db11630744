/*
 * Workers share one atomic counter and draw the next index whenever they finish a piece, so long
 * and short pieces balance out by themselves. The calling thread drains the counter too, so the
 * work gets done even if no other thread starts. The joins afterwards keep the shared state, which
 * lives on the caller's stack, valid until the last worker has left.
 */
#include "Parallel.h"

#include <atomic>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace builder {
namespace {

struct Shared {
    size_t count;
    const std::function<void(size_t, unsigned)>* work;
    std::atomic<size_t> next{0};
};

struct Worker {
    Shared* shared;
    unsigned index;
};

void Drain(const Worker& w) {
    // fetch_add hands each index to one worker. At the end each worker draws one index at or past
    // count and stops: with count 3 and two workers, 3 and 4 are drawn and dropped.
    for (size_t i; (i = w.shared->next.fetch_add(1)) < w.shared->count;) (*w.shared->work)(i, w.index);
}

#ifdef _WIN32
DWORD WINAPI ThreadMain(void* p) {
    Drain(*static_cast<Worker*>(p));
    return 0;
}
unsigned Cores() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}
#else
void* ThreadMain(void* p) {
    Drain(*static_cast<Worker*>(p));
    return nullptr;
}
unsigned Cores() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}
#endif

}  // namespace

unsigned WorkerCount(size_t count, unsigned threads) {
    if (threads == 0) threads = Cores();
    if (threads > count) threads = static_cast<unsigned>(count);
    // With no pieces there is still one worker: the calling thread, which finds nothing to do.
    return threads > 0 ? threads : 1;
}

void ForEachInParallel(size_t count, const std::function<void(size_t, unsigned)>& work, unsigned threads) {
    Shared shared;
    shared.count = count;
    shared.work = &work;
    threads = WorkerCount(count, threads);
    std::vector<Worker> workers(threads);
    for (unsigned t = 0; t < threads; ++t) workers[t] = {&shared, t};
    // This thread works too, as worker 0; a thread that cannot be started
    // only means fewer hands.
#ifdef _WIN32
    std::vector<HANDLE> started;
    for (unsigned t = 1; t < threads; ++t)
        if (HANDLE h = CreateThread(nullptr, 0, ThreadMain, &workers[t], 0, nullptr)) started.push_back(h);
    Drain(workers[0]);
    for (HANDLE h : started) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
#else
    std::vector<pthread_t> started;
    for (unsigned t = 1; t < threads; ++t) {
        pthread_t id;
        if (pthread_create(&id, nullptr, ThreadMain, &workers[t]) == 0) started.push_back(id);
    }
    Drain(workers[0]);
    for (pthread_t id : started) pthread_join(id, nullptr);
#endif
}

}  // namespace builder
