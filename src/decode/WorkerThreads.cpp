/*
 * Runs work(index) on pthreads with a chosen stack size; one entry point also uses the calling
 * thread, as index 0. The threads share a Crew on the caller's stack, so finish joins them before
 * it throws anything. Stopping is cooperative: the caller's check or a failed thread start sets
 * stop, and a worker's interrupt scope turns that into Interrupted at a later poll.
 */
#include "decode/WorkerThreads.hpp"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Interrupt.hpp"

namespace pulsewave {

namespace {

struct Crew;

struct Worker {
    Crew* crew;
    std::size_t index;
};

struct Crew {
    Crew(const std::function<void(std::size_t)>& work, std::size_t count)
        : work(&work), errors(count), workers(count) {}
    // Not owned: the caller's function must outlive the crew.
    const std::function<void(std::size_t)>* work;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable done;
    // Threads started and not yet finished, guarded by mutex; the calling thread is not counted.
    std::size_t running = 0;
    // One slot per index, written only by the thread running it and read after the joins, so it
    // needs no lock.
    std::vector<std::exception_ptr> errors;
    // Sized once, because running threads hold pointers to the elements.
    std::vector<Worker> workers;
    std::vector<pthread_t> threads;
};

void* runWorker(void* arg) {
    const Worker& w = *static_cast<const Worker*>(arg);
    Crew& crew = *w.crew;
    try {
        const InterruptScope scope([&crew] {
            if (crew.stop.load(std::memory_order_relaxed)) throw Interrupted();
        });
        (*crew.work)(w.index);
    } catch (...) {
        // An exception leaving a thread function would end the process. Recording it does not set
        // stop, so the siblings carry on.
        crew.errors[w.index] = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(crew.mutex);
    if (--crew.running == 0) crew.done.notify_all();
    return nullptr;
}

[[noreturn]] void threadFailed(const char* what, int code) {
    throw std::runtime_error(std::string("Cannot start a sampling thread: ") + what + ": " +
                             std::strerror(code));
}

// Waits for the crew, calling the caller's check between waits unless the caller is stopped
// already; returns what it threw.
std::exception_ptr watch(Crew& crew, bool checking) {
    const InterruptScope::Check check = checking ? InterruptScope::current() : nullptr;
    std::exception_ptr stopped;
    std::unique_lock<std::mutex> lock(crew.mutex);
    while (crew.running > 0) {
        crew.done.wait_for(lock, kInterruptInterval);
        // After a stop the loop still waits for the workers but no longer calls the check.
        if (crew.running == 0 || stopped || !check) continue;
        // Finishing workers need the mutex, so it is not held while the check runs.
        lock.unlock();
        try {
            check();
        } catch (...) {
            stopped = std::current_exception();
            crew.stop.store(true, std::memory_order_relaxed);
        }
        lock.lock();
    }
    return stopped;
}

// Starts work(first) ... work(count - 1) on new threads; on failure to start one, marks the
// crew stopped and returns the error code.
int startThreads(Crew& crew, std::size_t first, std::size_t stackBytes) {
    const std::size_t count = crew.workers.size();
    std::vector<Worker>& workers = crew.workers;
    std::vector<pthread_t>& threads = crew.threads;
    // Reserved first, so that push_back cannot throw and lose the handle of a running thread.
    threads.reserve(count);
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) threadFailed("pthread_attr_init", rc);
    rc = pthread_attr_setstacksize(&attr, stackBytes);
    for (std::size_t i = first; i < count && rc == 0; ++i) {
        workers[i] = {&crew, i};
        {
            // Counted before the start, since a short job could finish and decrement before
            // pthread_create returns.
            const std::lock_guard<std::mutex> lock(crew.mutex);
            ++crew.running;
        }
        pthread_t thread;
        rc = pthread_create(&thread, &attr, runWorker, &workers[i]);
        if (rc == 0) {
            threads.push_back(thread);
        } else {
            const std::lock_guard<std::mutex> lock(crew.mutex);
            --crew.running;
            crew.stop.store(true, std::memory_order_relaxed);
        }
    }
    pthread_attr_destroy(&attr);
    return rc;
}

// Waits for the workers, then throws what stopped them or the first error in thread order.
void finish(Crew& crew, int rc, std::exception_ptr stopped) {
    const std::exception_ptr watched = watch(crew, !stopped);
    if (!stopped) stopped = watched;
    for (const pthread_t thread : crew.threads) pthread_join(thread, nullptr);
    // A failed start comes first, then the caller's own stop; the Interrupted errors they cause in
    // workers must not hide them.
    if (rc != 0) threadFailed("pthread_create", rc);
    if (stopped) std::rethrow_exception(stopped);
    for (const auto& error : crew.errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace

void runOnThreads(std::size_t count, std::size_t stackBytes,
                  const std::function<void(std::size_t)>& work) {
    Crew crew(work, count);
    finish(crew, startThreads(crew, 0, stackBytes), nullptr);
}

void runHereAndOnThreads(std::size_t count, std::size_t stackBytes,
                         const std::function<void(std::size_t)>& work) {
    // Index 0 must exist below, both for work(0) and for its error slot.
    if (count == 0) return;
    Crew crew(work, count);
    const int rc = startThreads(crew, 1, stackBytes);
    std::exception_ptr stopped;
    {
        // The caller's check stops the workers too; a worker that failed to start stops it.
        const InterruptScope::Check outer = InterruptScope::current();
        const InterruptScope scope([&crew, &outer, &stopped] {
            if (crew.stop.load(std::memory_order_relaxed)) throw Interrupted();
            if (!outer) return;
            try {
                outer();
            } catch (...) {
                // Kept apart from the Interrupted thrown next, so finish can rethrow the original
                // even if work catches that one.
                stopped = std::current_exception();
                crew.stop.store(true, std::memory_order_relaxed);
                throw Interrupted();
            }
        });
        try {
            if (rc == 0) work(0);
        } catch (...) {
            crew.errors[0] = std::current_exception();
        }
    }
    // The inner scope has ended, so watch finds the caller's own check again.
    finish(crew, rc, stopped);
}

}  // namespace pulsewave
