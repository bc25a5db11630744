// Runs independent pieces of work on the machine's cores. std::thread is
// not there in every mingw build (the win32 thread model), so this small
// pool uses the system's threads directly.
#pragma once

#include <cstddef>
#include <functional>

namespace builder {

// How many threads ForEachInParallel runs for count pieces (threads 0: one
// a core).
unsigned WorkerCount(size_t count, unsigned threads = 0);

// Calls work(i, worker) once for every i below count, on WorkerCount
// threads; worker (below WorkerCount) names the thread, so that each may
// keep things of its own. Returns when all calls have returned.
void ForEachInParallel(size_t count, const std::function<void(size_t, unsigned)>& work, unsigned threads = 0);

}  // namespace builder
