#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "sampling/Samples.hpp"

namespace pulsewave {

// Long output vectors, recycled. A vector taken from here returns when its last owner (a
// NumPy array, say) lets it go, and the next long decode writes into pages already mapped:
// on fresh pages the kernel's faulting and zeroing cost more than the decode itself. Holds
// at most kKept vectors and kKeptBytes in all (the longest returned go first); short vectors
// come from the heap.
template <class T>
class OutputPool : public std::enable_shared_from_this<OutputPool<T>> {
public:
    static constexpr std::size_t kMinBytes = std::size_t{64} << 10;
    // Enough for the blocks of one decode_blocks call, or one long schedule.
    static constexpr std::size_t kKept = 16;
    static constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

    // `count` samples in a recycled vector when one fits (no more than twice as large), else
    // a new one: zeros, or with `dirty` whatever the recycled vector held (the caller then
    // writes every sample).
    std::shared_ptr<Samples<T>> take(std::size_t count, bool dirty = false);
    // An empty vector with room for `count` samples, recycled when one fits: for a caller that
    // appends or assigns them all.
    std::shared_ptr<Samples<T>> room(std::size_t count);
    // The same, but a recycled vector comes with `count` samples, whatever it held: for a
    // caller that replaces them all.
    std::shared_ptr<Samples<T>> reuse(std::size_t count);
    // Frees every vector held.
    void release();

private:
    struct Return {
        std::weak_ptr<OutputPool> pool;
        void operator()(Samples<T>* v) const;
    };
    void give(Samples<T>&& v);

    std::mutex guard;
    std::vector<Samples<T>> kept;
};

// A cache's pools, one per sample type.
struct OutputPools {
    std::shared_ptr<OutputPool<float>> real = std::make_shared<OutputPool<float>>();
    std::shared_ptr<OutputPool<std::complex<float>>> complex =
        std::make_shared<OutputPool<std::complex<float>>>();

    template <class T>
    OutputPool<T>& of() {
        if constexpr (std::is_same_v<T, float>)
            return *real;
        else
            return *complex;
    }
};

extern template class OutputPool<float>;
extern template class OutputPool<std::complex<float>>;

}  // namespace pulsewave
