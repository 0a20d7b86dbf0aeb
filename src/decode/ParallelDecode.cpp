#include "decode/ParallelDecode.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "decode/WorkerThreads.hpp"
#include "sampling/StreamingScope.hpp"
#include "sampling/WaveCache.hpp"
#include "transform/Split.hpp"
namespace pulsewave {

namespace {

// The threads' own stacks; deep graphs move to a wide stack of their own as usual.
constexpr std::size_t kWorkerStackBytes = std::size_t{8} << 20;

std::size_t threadsFor(std::size_t asked, std::size_t jobs) {
    std::size_t n = asked;
    if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(n, jobs));
}

// Envelopes are taken in order; once one fails, later ones are skipped but earlier ones
// still finish, since one of them may fail too and its error comes first.
class Queue {
public:
    explicit Queue(std::size_t count) : count(count), errors(count), failed(count) {}

    template <class Job>
    void drain(Job job) {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count || i > failed.load()) return;
            try {
                job(i);
            } catch (...) {
                errors[i] = std::current_exception();
                std::size_t seen = failed.load();
                while (i < seen && !failed.compare_exchange_weak(seen, i)) {
                }
            }
        }
    }

    void rethrowFirst() const {
        const std::size_t i = failed.load();
        if (i < count) std::rethrow_exception(errors[i]);
    }

private:
    const std::size_t count;
    std::vector<std::exception_ptr> errors;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed;
};

// decode(i) for i < count on the calling thread and the others, into out[i]; the first failure's
// error is thrown.
template <class Decode>
std::vector<DecodedSamples> decodeEach(std::size_t count, std::size_t threads, bool streamed,
                                       Decode decode) {
    std::vector<DecodedSamples> out(count);
    if (count == 0) return out;
    Queue queue(count);
    runHereAndOnThreads(threadsFor(threads, count), kWorkerStackBytes, [&](std::size_t) {
        const StreamingScope scope(streamed);
        queue.drain([&](std::size_t i) { out[i] = decode(i); });
    });
    queue.rethrowFirst();
    return out;
}

}  // namespace

std::vector<DecodedSamples> decodeMany(const std::vector<EnvPtr>& envs, WaveCache& wc,
                                       const std::vector<DecodeWindow>& windows,
                                       std::size_t threads, bool streamed) {
    if (!windows.empty() && windows.size() != envs.size())
        throw std::invalid_argument("decode_many needs one window per envelope: got " +
                                    std::to_string(envs.size()) + " envelopes and " +
                                    std::to_string(windows.size()) + " windows.");
    return decodeEach(envs.size(), threads, streamed, [&](std::size_t i) {
        return windows.empty() ? decodeSamples(envs[i], wc)
                               : decodeSamples(envs[i], wc, windows[i].start, windows[i].end);
    });
}

std::vector<DecodedSamples> decodeBlocks(const EnvPtr& env, WaveCache& wc,
                                         const std::vector<double>& starts,
                                         const std::vector<double>& ends, std::size_t threads) {
    // Split's checks come first; each thread then makes the blocks it decodes.
    const SplitPlan plan(env, starts, ends);
    // The blocks' bounds tell the size of the outputs before any is decoded.
    double samples = 0.0;
    for (std::size_t i = 0; i < starts.size(); ++i)
        samples += std::max(0.0, (ends[i] - starts[i]) / wc.resolution);
    const double bytes = samples * (env->is_complex() ? 8.0 : 4.0);
    const bool streamed = bytes >= static_cast<double>(StreamingScope::kCachedBytes);
    return decodeEach(plan.size(), threads, streamed,
                      [&](std::size_t i) { return decodeSamples(plan.block(i), wc); });
}

}  // namespace pulsewave
