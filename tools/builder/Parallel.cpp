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
    const std::function<void(size_t)>* work;
    std::atomic<size_t> next{0};
};

void Drain(Shared& shared) {
    for (size_t i; (i = shared.next.fetch_add(1)) < shared.count;) (*shared.work)(i);
}

#ifdef _WIN32
DWORD WINAPI ThreadMain(void* p) {
    Drain(*static_cast<Shared*>(p));
    return 0;
}
unsigned Cores() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}
#else
void* ThreadMain(void* p) {
    Drain(*static_cast<Shared*>(p));
    return nullptr;
}
unsigned Cores() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}
#endif

}  // namespace

void ForEachInParallel(size_t count, const std::function<void(size_t)>& work, unsigned threads) {
    Shared shared;
    shared.count = count;
    shared.work = &work;
    if (threads == 0) threads = Cores();
    if (threads > count) threads = static_cast<unsigned>(count);
    // This thread works too; a thread that cannot be started only means
    // fewer hands.
#ifdef _WIN32
    std::vector<HANDLE> started;
    for (unsigned t = 1; t < threads; ++t)
        if (HANDLE h = CreateThread(nullptr, 0, ThreadMain, &shared, 0, nullptr)) started.push_back(h);
    Drain(shared);
    for (HANDLE h : started) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
#else
    std::vector<pthread_t> started;
    for (unsigned t = 1; t < threads; ++t) {
        pthread_t id;
        if (pthread_create(&id, nullptr, ThreadMain, &shared) == 0) started.push_back(id);
    }
    Drain(shared);
    for (pthread_t id : started) pthread_join(id, nullptr);
#endif
}

}  // namespace builder
