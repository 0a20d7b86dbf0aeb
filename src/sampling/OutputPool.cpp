#include "sampling/OutputPool.hpp"

#include <algorithm>

#include "sampling/TimeFuncResult.hpp"

namespace pulsewave {

template <class T>
std::shared_ptr<Samples<T>> OutputPool<T>::take(std::size_t count, bool dirty) {
    if (count * sizeof(T) < kMinBytes) return makeSampleVector<T>(count);
    auto v = room(count);
    // A recycled vector keeps its old size, so sizing a dirty one down writes nothing; a dirty
    // one's new samples are not zeroed either (see leavingUnset).
    if (!dirty) {
        v->clear();
        v->resize(count, T(0.0f));
    } else {
        v->resize(count);
    }
    return v;
}

template <class T>
std::shared_ptr<Samples<T>> OutputPool<T>::room(std::size_t count) {
    checkSampleCount(static_cast<double>(count), "A sample vector");
    if (count * sizeof(T) < kMinBytes) {
        auto v = std::make_shared<Samples<T>>();
        reserveSamples(*v, count);
        return v;
    }
    auto v = std::make_unique<Samples<T>>(SampleAllocator<T>::leavingUnset());
    {
        const std::lock_guard<std::mutex> lock(guard);
        // The smallest vector that fits.
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->capacity() >= count && it->capacity() <= 2 * count &&
                (best == kept.end() || it->capacity() < best->capacity()))
                best = it;
        if (best != kept.end()) {
            *v = std::move(*best);
            kept.erase(best);
        }
    }
    if (v->capacity() < count) reserveSamples(*v, count);
    return std::shared_ptr<Samples<T>>(v.release(), Return{this->weak_from_this()});
}

template <class T>
std::shared_ptr<Samples<T>> OutputPool<T>::reuse(std::size_t count) {
    auto v = room(count);
    if (!v->empty()) v->resize(count);
    return v;
}

template <class T>
void OutputPool<T>::Return::operator()(Samples<T>* v) const {
    std::unique_ptr<Samples<T>> owned(v);
    if (const auto p = pool.lock()) p->give(std::move(*owned));
}

template <class T>
void OutputPool<T>::give(Samples<T>&& v) {
    // Too short to be worth keeping (shrunk by its last owner), or too long to hold on to.
    if (v.capacity() * sizeof(T) < kMinBytes || v.capacity() * sizeof(T) > kKeptBytes) return;
    std::vector<Samples<T>> dropped;  // freed after the lock is let go
    const std::lock_guard<std::mutex> lock(guard);
    kept.push_back(std::move(v));
    const auto bytes = [this] {
        std::size_t sum = 0;
        for (const auto& k : kept) sum += k.capacity() * sizeof(T);
        return sum;
    };
    // The longest unused go first: vectors of sizes no longer asked for age out, instead of
    // holding places the current sizes then miss (which then fault fresh pages every call).
    while (kept.size() > kKept || bytes() > kKeptBytes) {
        dropped.push_back(std::move(kept.front()));
        kept.erase(kept.begin());
    }
}

template <class T>
void OutputPool<T>::release() {
    std::vector<Samples<T>> dropped;
    const std::lock_guard<std::mutex> lock(guard);
    dropped.swap(kept);
}

template class OutputPool<float>;
template class OutputPool<std::complex<float>>;

}  // namespace pulsewave
