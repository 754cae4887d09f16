// SPDX-License-Identifier: MIT
// The one way this project runs work on several threads: a fixed group, started together and
// joined together. A group whose threads cannot all start does no work at all, so that no
// caller has to unwind half-started work, and says so in one line.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace analysis {

// More threads than this many per hardware thread only add switching and memory.
inline constexpr unsigned kThreadsPerCore = 4;

// The most threads worth starting on this machine: kThreadsPerCore per hardware thread.
unsigned mostUsefulThreads();

// `requested` bounded to 1 .. mostUsefulThreads().
unsigned boundedThreads(unsigned long long requested);

// A thread that the system would not start (its process table or memory is exhausted).
struct ThreadStartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WorkerThreads {
public:
    // Runs body(1) ... body(count - 1) on threads of their own once all of them have started;
    // body(0) is the caller's to run. Throws ThreadStartError, having run no body, when one
    // cannot start.
    WorkerThreads(unsigned count, std::function<void(unsigned)> body);
    // Joins; an exception a body threw is lost here, so call join() where it matters.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Waits for every thread, then rethrows the first exception a body threw.
    void join();

private:
    std::vector<std::thread> m_threads;
    std::vector<std::exception_ptr> m_errors;
};

// Runs body(0) ... body(count - 1), body(0) on the calling thread, and returns when all are
// done; rethrows the first exception any of them threw.
void runOnThreads(unsigned count, const std::function<void(unsigned)>& body);

} // namespace analysis
