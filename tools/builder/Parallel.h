// Runs independent pieces of work on the machine's cores. std::thread is
// not there in every mingw build (the win32 thread model), so this small
// pool uses the system's threads directly.
#pragma once

#include <cstddef>
#include <functional>

namespace builder {

// Calls work(i) once for every i below count, on up to threads threads
// (0: one a core). Returns when all calls have returned.
void ForEachInParallel(size_t count, const std::function<void(size_t)>& work, unsigned threads = 0);

}  // namespace builder
