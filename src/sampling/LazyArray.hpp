#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "kernels/ComplexOps.hpp"
#include "kernels/ScaleSamples.hpp"
#include "sampling/HugePages.hpp"
#include "sampling/Samples.hpp"

namespace pulsewave {

// Unevaluated product data[i] * scale * factors[0][i] * ...; the vectors are shared and
// never written through this object.
template <class T>
class LazyArray : public std::enable_shared_from_this<LazyArray<T>> {
public:
    using Vector = Samples<T>;

    // Reads src[i] * scale; lets a vector be constructed directly from scaled samples.
    struct ScaledIterator {
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = T;

        const T* p;
        T scale;

        T operator*() const { return cmul(*p, scale); }
        ScaledIterator& operator++() {
            ++p;
            return *this;
        }
        ScaledIterator operator++(int) {
            ScaledIterator old = *this;
            ++p;
            return old;
        }
        ScaledIterator& operator--() {
            --p;
            return *this;
        }
        ScaledIterator& operator+=(difference_type k) {
            p += k;
            return *this;
        }
        difference_type operator-(const ScaledIterator& o) const { return p - o.p; }
        bool operator==(const ScaledIterator& o) const { return p == o.p; }
        bool operator!=(const ScaledIterator& o) const { return p != o.p; }
    };

    LazyArray(T scale, std::shared_ptr<Vector> data) : scale(scale), data(std::move(data)) {}

    std::size_t size() const { return data->size(); }

    std::shared_ptr<Vector> evaluate() const {
        auto out = std::make_shared<Vector>();
        reserveSamples(*out, data->size());
        return evaluate(std::move(out));
    }

    // The same into `out`, whose samples are all replaced: scaled over them where it already
    // holds as many (a recycled vector) or can be sized without writing them (a long output of
    // floats; a complex sample's constructor writes zeros), else built from a scaling
    // iterator, one pass and no zero-fill of a sized allocation.
    std::shared_ptr<Vector> evaluate(std::shared_ptr<Vector> out) const {
        const T* src = data->data();
        if constexpr (std::is_trivially_default_constructible_v<T>)
            if (out->size() != data->size() && out->get_allocator().unset)
                out->resize(data->size());
        if (out->size() == data->size())
            scaleSamples(out->data(), src, scale, out->size());
        else
            out->assign(ScaledIterator{src, scale}, ScaledIterator{src + data->size(), scale});
        T* dst = out->data();
        const std::size_t n = out->size();
        for (const auto& f : factors) {
            const T* fp = f->data();
            for (std::size_t i = 0; i < n; ++i) dst[i] = cmul(dst[i], fp[i]);
        }
        return out;
    }

    // out[i] += element i, for i < size(); the caller guarantees the room.
    void accumulateInto(T* out) const {
        const T* src = data->data();
        const std::size_t n = data->size();
        if (factors.empty()) {
            for (std::size_t i = 0; i < n; ++i) out[i] += cmul(src[i], scale);
            return;
        }
        if (factors.size() == 1) {
            const T* f = factors.front()->data();
            for (std::size_t i = 0; i < n; ++i) out[i] += cmul(cmul(src[i], scale), f[i]);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            T v = cmul(src[i], scale);
            for (const auto& f : factors) v = cmul(v, (*f)[i]);
            out[i] += v;
        }
    }

    std::shared_ptr<LazyArray> multiply(const std::shared_ptr<LazyArray>& other) {
        if (data->size() != other->data->size())
            // Documented text, kept verbatim.
            throw std::runtime_error(
                "LazyArray cannot be multiplied by other LazyArray with different sizes.");
        scale = cmul(scale, other->scale);
        factors.reserve(factors.size() + other->factors.size() + 1);
        factors.push_back(other->data);
        factors.insert(factors.end(), other->factors.begin(), other->factors.end());
        return this->shared_from_this();
    }

    T scale;
    std::shared_ptr<Vector> data;
    std::vector<std::shared_ptr<Vector>> factors;
};

}  // namespace pulsewave
