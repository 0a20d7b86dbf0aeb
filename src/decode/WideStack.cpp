#include "decode/WideStack.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace pulsewave {

namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr error;
};

void* runJob(void* arg) {
    auto* job = static_cast<Job*>(arg);
    try {
        (*job->work)();
    } catch (...) {
        job->error = std::current_exception();
    }
    return nullptr;
}

[[noreturn]] void threadFailed(const char* what, int code) {
    throw std::runtime_error(std::string("Cannot start the thread that samples deep graphs: ") +
                             what + ": " + std::strerror(code));
}

}  // namespace

void runOnWideStack(const std::function<void()>& work) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) threadFailed("pthread_attr_init", rc);
    rc = pthread_attr_setstacksize(&attr, kWideStackBytes);
    Job job{&work, nullptr};
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, runJob, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) threadFailed("pthread_create", rc);
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace pulsewave
