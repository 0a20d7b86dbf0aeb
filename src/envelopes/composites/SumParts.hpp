#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sampling/LazyArray.hpp"
#include "sampling/Samples.hpp"

namespace pulsewave {

class PollEvery;

// A complex part's carrier (see PlainRun::factor); real parts have none and no room for one.
template <class T>
struct PartFactor {
    const Samples<T>* factor = nullptr;
};
template <>
struct PartFactor<float> {};

// One child's samples in a sum: a plain scaled run of a cached vector, or (data null) the
// next of the sum's general lazy products. Small, so that a long train's parts stay in memory
// the heap reuses from one decode to the next.
template <class T>
struct SumPart : PartFactor<T> {
    const Samples<T>* data;
    double t0;
    T scale;
    // The offset on the output's grid, once noted (see SumParts::noteNew): sized to fit where
    // a float part has room to spare.
    std::uint32_t at;
};

// The carrier's samples of a part, or null.
inline const float* factorOf(const SumPart<float>&) { return nullptr; }
inline const std::complex<float>* factorOf(const SumPart<std::complex<float>>& part) {
    return part.factor ? part.factor->data() : nullptr;
}
inline void setFactor(SumPart<float>&, const Samples<float>*) {}
inline void setFactor(SumPart<std::complex<float>>& part,
                      const Samples<std::complex<float>>* factor) {
    part.factor = factor;
}

// The earliest start and the latest end of a sum's parts so far.
struct PartsSpan {
    double start = 0.0;
    double end = 0.0;
};

// What a run of parts appended with their offsets already set (see SumParts::notedRun) found.
struct RunNotes {
    std::size_t count = 0;  // parts noted, from the first of the run
    std::size_t size = 0;   // samples of each
    std::size_t first = 0;  // offset of the run's first part
    std::size_t last = 0;   // and of its last noted part
    std::size_t end = 0;    // latest offset + size
    bool inOrder = true;
    bool fit = true;
};

// The parts of a sum, each at its offset on the output's grid.
template <class T>
struct SumParts {
    std::vector<SumPart<T>> parts;
    std::vector<std::shared_ptr<LazyArray<T>>> lazies;
    double tmin = 0.0;
    double resolution = 1.0;

    std::size_t offsetOf(const SumPart<T>& part) const;
    // The offset of parts[i]: the one noted, where length() found them all noted.
    std::size_t offsetAt(std::size_t i) const {
        return offsetsNoted ? parts[i].at : offsetOf(parts[i]);
    }
    // Call after adding each part: every so many parts, folds the latest into the output
    // length while they are still in the caches. When no later part starts before the first,
    // length() then needs no second pass over a long train's parts.
    void noteNew();
    // Notes the parts so far; then whether parts appended from now on may be noted by their
    // grid samples (see notedRun): the first part's grid sample is known.
    bool notesByGrid() {
        noteParts();
        return noting && firstSampleKnown;
    }
    // The grid sample of the first part's start, where its adder knows it.
    void setFirstSample(std::int64_t k) {
        firstSample = k;
        firstSampleKnown = true;
    }
    std::int64_t firstGridSample() const { return firstSample; }
    // Notes a run of plain parts appended while notesByGrid(), each with `at` set to its grid
    // sample less the first part's: what noteParts' division gives wherever both samples are
    // within kGridExact of zero (the grid times are then exact enough for it to round to it).
    void notedRun(const RunNotes& run);
    static constexpr std::int64_t kGridExact = std::int64_t{1} << 48;
    // The output length: the span, grown where rounding puts a run one step past it. Also
    // notes whether the parts come in time order.
    std::size_t length(std::size_t span);
    // Writes every sample of out[0, length): zero plus each part in order, so each sample is
    // the same sum of the same products, whatever the path.
    void addInto(T* out, std::size_t length) const;

private:
    bool inOrder = false;
    bool offsetsNoted = false;
    // What length() finds when tmin is the first part's start, for the parts noted so far;
    // `noting` turns false at a part that starts before the first.
    void noteParts();
    std::size_t noted = 0;
    std::size_t notedLazies = 0;
    std::size_t notedEnd = 0;
    std::size_t notedLast = 0;
    bool notedInOrder = true;
    bool noting = true;
    bool notedFit = true;  // every noted offset fits a part's field
    std::int64_t firstSample = 0;
    bool firstSampleKnown = false;
    void addAhead(T* out, std::size_t length) const;
    struct Repeats {
        std::size_t count;
        bool taken;
    };
    Repeats repeatsFrom(std::size_t i, std::size_t zeroed) const;
    void addRepeated(T* out, std::size_t i, std::size_t m, std::size_t& zeroed,
                     PollEvery& poll) const;
    bool tileable(std::size_t length) const;
    void addTiled(T* out, std::size_t length) const;
    void addRolling(T* out, std::size_t length) const;
    std::size_t longest = 0;  // of the plain parts
};

extern template struct SumParts<float>;
extern template struct SumParts<std::complex<float>>;

}  // namespace pulsewave
