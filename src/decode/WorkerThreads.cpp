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

struct Crew {
    const std::function<void(std::size_t)>* work;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable done;
    std::size_t running = 0;
    std::vector<std::exception_ptr> errors;
};

struct Worker {
    Crew* crew;
    std::size_t index;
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

// Waits for the crew, calling the caller's check between waits; returns what it threw.
std::exception_ptr watch(Crew& crew) {
    const InterruptScope::Check check = InterruptScope::current();
    std::exception_ptr stopped;
    std::unique_lock<std::mutex> lock(crew.mutex);
    while (crew.running > 0) {
        crew.done.wait_for(lock, kInterruptInterval);
        if (crew.running == 0 || stopped || !check) continue;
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

}  // namespace

void runOnThreads(std::size_t count, std::size_t stackBytes,
                  const std::function<void(std::size_t)>& work) {
    Crew crew;
    crew.work = &work;
    crew.errors.resize(count);
    std::vector<Worker> workers(count);
    std::vector<pthread_t> threads;
    threads.reserve(count);
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) threadFailed("pthread_attr_init", rc);
    rc = pthread_attr_setstacksize(&attr, stackBytes);
    for (std::size_t i = 0; i < count && rc == 0; ++i) {
        workers[i] = {&crew, i};
        {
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
    const std::exception_ptr stopped = watch(crew);
    for (const pthread_t thread : threads) pthread_join(thread, nullptr);
    if (rc != 0) threadFailed("pthread_create", rc);
    if (stopped) std::rethrow_exception(stopped);
    for (const auto& error : crew.errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace pulsewave
