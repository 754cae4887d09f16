// SPDX-License-Identifier: MIT
#include "WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace analysis {

namespace {

// The threads of a group wait here until all have started, or until the group gives up.
class StartGate {
public:
    void open(bool go) {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_go = go;
        }
        m_changed.notify_all();
    }
    bool wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        return m_go;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false, m_go = false;
};

} // namespace

unsigned mostUsefulThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = std::max(cores, static_cast<unsigned>(CPU_COUNT(&set)));
    return kThreadsPerCore * std::max(1u, cores);
}

unsigned boundedThreads(unsigned long long requested) {
    return static_cast<unsigned>(std::clamp<unsigned long long>(requested, 1, mostUsefulThreads()));
}

WorkerThreads::WorkerThreads(unsigned count, std::function<void(unsigned)> body) {
    m_errors.resize(std::max(1u, count));
    const auto gate = std::make_shared<StartGate>();
    const auto shared = std::make_shared<std::function<void(unsigned)>>(std::move(body));
    try {
        m_threads.reserve(count > 0 ? count - 1 : 0);
        for (unsigned i = 1; i < count; ++i)
            m_threads.emplace_back([this, gate, shared, i] {
                if (!gate->wait())
                    return;
                try {
                    (*shared)(i);
                } catch (...) {
                    m_errors[i] = std::current_exception();
                }
            });
    } catch (const std::system_error& e) {
        const std::size_t started = m_threads.size();
        gate->open(false);
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
        throw ThreadStartError("cannot start thread " + std::to_string(started + 2) + " of " + std::to_string(count) +
                               " (" + e.code().message() + ")");
    } catch (const std::bad_alloc&) {
        gate->open(false);
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
        throw;
    }
    gate->open(true);
}

WorkerThreads::~WorkerThreads() {
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void WorkerThreads::join() {
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
    for (std::exception_ptr& e : m_errors)
        if (e)
            std::rethrow_exception(std::exchange(e, nullptr));
}

void runOnThreads(unsigned count, const std::function<void(unsigned)>& body) {
    WorkerThreads helpers(count, body);
    std::exception_ptr own;
    try {
        body(0);
    } catch (...) {
        own = std::current_exception();
    }
    helpers.join();
    if (own)
        std::rethrow_exception(own);
}

} // namespace analysis
