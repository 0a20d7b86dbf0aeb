#include "envelopes/composites/SumParts.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/Constants.hpp"
#include "common/Interrupt.hpp"
#include "common/SameBits.hpp"
#include "kernels/ComplexOps.hpp"
#include "sampling/StreamingScope.hpp"

namespace pulsewave {

namespace {

// out[j] += src[j] * scale: the inner loop of every sum, given wider vectors where the CPU
// has them (the results are the same: no fused multiply-add, IEEE single precision).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void addScaled(float* out, const float* src, float scale, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) out[j] += src[j] * scale;
}

// The same where out holds no samples yet: 0 + src[j] * scale, the sum addScaled gives over
// zeroed samples, without writing the zeros first.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void setScaled(float* out, const float* src, float scale, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) out[j] = 0.0f + src[j] * scale;
}

// Real parts have no carrier.
inline void addScaled(float* out, const float* src, float scale, const float*, std::size_t n) {
    addScaled(out, src, scale, n);
}

inline void setScaled(float* out, const float* src, float scale, const float*, std::size_t n) {
    setScaled(out, src, scale, n);
}

// A complex part's samples, scaled, then times its carrier's where it has one: what a lazy
// product with one factor adds.
void addScaled(std::complex<float>* out, const std::complex<float>* src, std::complex<float> scale,
               const std::complex<float>* carrier, std::size_t n) {
    if (!carrier) {
        for (std::size_t j = 0; j < n; ++j) out[j] += cmul(src[j], scale);
        return;
    }
    for (std::size_t j = 0; j < n; ++j) out[j] += cmul(cmul(src[j], scale), carrier[j]);
}

void setScaled(std::complex<float>* out, const std::complex<float>* src, std::complex<float> scale,
               const std::complex<float>* carrier, std::size_t n) {
    const std::complex<float> zero(0.0f, 0.0f);
    if (!carrier) {
        for (std::size_t j = 0; j < n; ++j) out[j] = zero + cmul(src[j], scale);
        return;
    }
    for (std::size_t j = 0; j < n; ++j) out[j] = zero + cmul(cmul(src[j], scale), carrier[j]);
}

// Outputs this long no longer fit in the caches: they are built in tiles that do, each
// written out once without reading the output's memory first. Inside a streaming scope,
// outputs from the shorter length on are: the call's other outputs outgrow the caches.
constexpr std::size_t kTiledBytes = StreamingScope::kCachedBytes;
constexpr std::size_t kTiledBytesStreaming = std::size_t{1} << 20;
constexpr std::size_t kTileBytes = std::size_t{32} << 10;
constexpr std::size_t kLineBytes = 64;
// The longest part a rolling window of a tile's size takes (see addRolling).
template <class T>
constexpr std::size_t kRollingLongest = (kTileBytes - kLineBytes) / sizeof(T);

#if defined(__GNUC__) && defined(__x86_64__)
#define PULSEWAVE_WIDE_STREAMS 1
// A whole cache line per store where the CPU has 64-byte vectors: fewer stores wait in the
// store buffer for the write-combining buffers to drain.
__attribute__((target("avx512f"))) void streamRun64(float* out, const float* in, std::size_t n) {
    std::size_t j = 0;
    for (; j < n && reinterpret_cast<std::uintptr_t>(out + j) % 64 != 0; ++j) out[j] = in[j];
    for (; j + 16 <= n; j += 16) _mm512_stream_ps(out + j, _mm512_loadu_ps(in + j));
    for (; j < n; ++j) out[j] = in[j];
}

bool hasWideStreams() {
    static const bool wide = __builtin_cpu_supports("avx512f");
    return wide;
}
#endif

// Copies n floats to memory that is not read back soon, bypassing the caches where the CPU
// can. Those stores are seen by other threads only after fenceStreams().
void streamRun(float* out, const float* in, std::size_t n) {
#if defined(PULSEWAVE_WIDE_STREAMS)
    if (hasWideStreams()) return streamRun64(out, in, n);
#endif
    std::size_t j = 0;
#if defined(__SSE2__)
    for (; j < n && reinterpret_cast<std::uintptr_t>(out + j) % 16 != 0; ++j) out[j] = in[j];
    for (; j + 4 <= n; j += 4) _mm_stream_ps(out + j, _mm_loadu_ps(in + j));
#endif
    for (; j < n; ++j) out[j] = in[j];
}

void streamRun(std::complex<float>* out, const std::complex<float>* in, std::size_t n) {
    streamRun(reinterpret_cast<float*>(out), reinterpret_cast<const float*>(in), 2 * n);
}

void fenceStreams() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Fences the streams of a scope however it ends: an interrupted build's vector goes back to
// the cache's pool for another thread to write.
struct StreamFence {
    StreamFence() = default;
    StreamFence(const StreamFence&) = delete;
    StreamFence& operator=(const StreamFence&) = delete;
    ~StreamFence() { fenceStreams(); }
};

template <class T>
void streamOut(T* out, const T* in, std::size_t n) {
    streamRun(out, in, n);
    fenceStreams();
}

// Positions [from, to) of a part that starts at `at`, into `out`, whose element 0 is position
// `base`. Positions from `zeroed` on hold no part yet: a gap before `from` becomes zeros, the
// part's samples are added before `zeroed` and written as 0 + x after it, so that every
// sample is written once and is the same sum, whatever the path.
template <class T>
#if defined(__GNUC__)
__attribute__((always_inline))  // once per part: a call of its own costs more than its body
#endif
inline void
putRun(T* out, std::size_t base, std::size_t& zeroed, const SumPart<T>& part, std::size_t at,
       std::size_t from, std::size_t to) {
    if (from > zeroed) {
        std::fill(out + (zeroed - base), out + (from - base), T(0.0f));
        zeroed = from;
    }
    const T* src = part.data->data() + (from - at);
    const T* carrier = factorOf(part);
    if (carrier) carrier += from - at;
    const std::size_t held = std::min(to, zeroed);
    addScaled(out + (from - base), src, part.scale, carrier, held - from);
    if (held < to) {
        setScaled(out + (held - base), src + (held - from), part.scale,
                  carrier ? carrier + (held - from) : nullptr, to - held);
        zeroed = to;
    }
}

}  // namespace

template <class T>
std::size_t SumParts<T>::offsetOf(const SumPart<T>& part) const {
    return static_cast<std::size_t>(roundHalfAway((part.t0 - tmin) / resolution));
}

template <class T>
void SumParts<T>::noteNew() {
    // In batches: the divisions of a tight loop overlap, one per part in the caller's would not.
    constexpr std::size_t kBatch = 64;
    if (parts.size() - noted >= kBatch) noteParts();
}

// The loop's state stays in locals: a member store of a bool may alias every other member,
// which would be reloaded and stored again for each part.
template <class T>
void SumParts<T>::noteParts() {
    if (!noting || parts.empty()) return;
    const double first = parts.front().t0;
    const double res = resolution;
    const std::size_t count = parts.size();
    SumPart<T>* const all = parts.data();
    std::size_t i = noted;
    std::size_t lazy = notedLazies;
    std::size_t end = notedEnd;
    std::size_t last = notedLast;
    std::size_t most = longest;
    bool inOrderSoFar = notedInOrder;
    bool fit = notedFit;
    bool stillNoting = true;
    for (; i < count; ++i) {
        SumPart<T>& part = all[i];
        if (part.t0 < first) {
            stillNoting = false;  // length() walks the parts
            break;
        }
        const std::size_t size = part.data ? part.data->size() : lazies[lazy++]->size();
        if (part.data) most = std::max(most, size);
        const std::size_t at = static_cast<std::size_t>(roundHalfAway((part.t0 - first) / res));
        part.at = static_cast<std::uint32_t>(at);
        fit = fit && at <= UINT32_MAX;
        end = std::max(end, at + size);
        inOrderSoFar = inOrderSoFar && at >= last;
        last = at;
    }
    noted = i;
    notedLazies = lazy;
    notedEnd = end;
    notedLast = last;
    longest = most;
    notedInOrder = inOrderSoFar;
    notedFit = fit;
    noting = stillNoting;
}

template <class T>
void SumParts<T>::notedRun(const RunNotes& run) {
    if (run.count == 0) return;
    noted += run.count;
    longest = std::max(longest, run.size);
    notedEnd = std::max(notedEnd, run.end);
    notedInOrder = notedInOrder && run.inOrder && run.first >= notedLast;
    notedLast = run.last;
    notedFit = notedFit && run.fit;
}

template <class T>
std::size_t SumParts<T>::length(std::size_t span) {
    noteParts();
    // The noted offsets are offsetOf's when the first part starts the output.
    if (noting && !parts.empty() && tmin == parts.front().t0) {
        inOrder = notedInOrder;
        offsetsNoted = notedFit;
        return std::max(span, notedEnd);
    }
    offsetsNoted = false;
    std::size_t length = span;
    std::size_t lazy = 0;
    std::size_t last = 0;
    inOrder = true;
    for (const SumPart<T>& part : parts) {
        const std::size_t size = part.data ? part.data->size() : lazies[lazy++]->size();
        if (part.data) longest = std::max(longest, size);
        const std::size_t at = offsetOf(part);
        length = std::max(length, at + size);
        inOrder = inOrder && at >= last;
        last = at;
    }
    return length;
}

template <class T>
void SumParts<T>::addInto(T* out, std::size_t length) const {
    if (!tileable(length))
        addAhead(out, length);
    else if (longest <= kRollingLongest<T>)
        addRolling(out, length);
    else
        addTiled(out, length);
}

// The parts from i on that repeat parts[i] (its samples, scale and no carrier) at one
// stride shorter than the part: their count, and whether addRepeated may take them (parts[i]
// on untouched output, enough repeats for whole periods between the first and last parts').
// A run too short is too short from any of its parts on.
template <class T>
typename SumParts<T>::Repeats SumParts<T>::repeatsFrom(std::size_t i, std::size_t zeroed) const {
    constexpr std::size_t kLeastRepeats = 16;
    const SumPart<T>& first = parts[i];
    // Most parts are not followed by their own repeat: that is asked first.
    if (i + 1 >= parts.size() || parts[i + 1].data != first.data || !first.data || factorOf(first))
        return {1, false};
    const std::size_t at = offsetAt(i);
    const std::size_t size = first.data->size();
    if (offsetAt(i + 1) <= at || offsetAt(i + 1) - at >= size) return {1, false};
    const std::size_t stride = offsetAt(i + 1) - at;
    std::size_t m = 1;
    for (std::size_t j = i + 1; j < parts.size(); ++j, ++m) {
        const SumPart<T>& part = parts[j];
        if (part.data != first.data || factorOf(part) || !sameBits(part.scale, first.scale) ||
            offsetAt(j) != at + m * stride)
            break;
    }
    const std::size_t window = size / stride + 1;
    return {m, at >= zeroed && m >= 2 * window + 2 && m >= kLeastRepeats};
}

// Parts i .. i + m - 1, equal but for starts `stride` apart, on untouched output: past the
// first `window` parts, each sample up to where the last parts begin takes the same parts'
// samples in the same order as the sample one stride before it, so it is that sample's sum,
// copied. The first parts and the last ones are added as any.
template <class T>
void SumParts<T>::addRepeated(T* out, std::size_t i, std::size_t m, std::size_t& zeroed,
                              PollEvery& poll) const {
    const std::size_t at = offsetAt(i);
    const std::size_t size = parts[i].data->size();
    const std::size_t stride = offsetAt(i + 1) - at;
    const std::size_t window = size / stride + 1;
    for (std::size_t j = 0; j < window; ++j) {
        poll(size);
        putRun(out, 0, zeroed, parts[i + j], at + j * stride, at + j * stride,
               at + j * stride + size);
    }
    // Final below at + window * stride; from at + size - stride on, each sample up to
    // `periodic` is the one a whole number of strides before it: copied in blocks of as many
    // periods as lie final behind, up to a few thousand samples.
    constexpr std::size_t kBlockSamples = 4096;
    const std::size_t periodic = at + m * stride;
    const std::size_t lowest = at + size - stride;
    for (std::size_t y = at + window * stride; y < periodic;) {
        const std::size_t periods = std::max<std::size_t>(
            1, std::min((y - lowest) / stride, std::max<std::size_t>(1, kBlockSamples / stride)));
        const std::size_t n = std::min(periods * stride, periodic - y);
        poll(n);
        std::copy_n(out + (y - periods * stride), n, out + y);
        y += n;
    }
    zeroed = std::max(zeroed, periodic);
    for (std::size_t j = m - window; j < m; ++j) {
        const std::size_t start = at + j * stride;
        if (start + size <= periodic) continue;
        poll(size);
        putRun(out, 0, zeroed, parts[i + j], start, std::max(start, periodic), start + size);
    }
}

// Zeroes the output just ahead of each part: everything from `zeroed` on is untouched by the
// parts so far, whatever their order.
template <class T>
void SumParts<T>::addAhead(T* out, std::size_t length) const {
    std::size_t zeroed = 0;
    std::size_t lazy = 0;
    PollEvery poll;
    std::size_t noRunBefore = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i >= noRunBefore) {
            const Repeats run = repeatsFrom(i, zeroed);
            if (run.taken) {
                addRepeated(out, i, run.count, zeroed, poll);
                i += run.count - 1;
                continue;
            }
            noRunBefore = i + run.count;
        }
        const SumPart<T>& part = parts[i];
        const std::size_t at = offsetAt(i);
        const std::size_t size = part.data ? part.data->size() : lazies[lazy]->size();
        poll(size);
        if (!part.data) {
            if (at + size > zeroed) {
                std::fill(out + zeroed, out + at + size, T(0.0f));
                zeroed = at + size;
            }
            lazies[lazy++]->accumulateInto(out + at);
            continue;
        }
        putRun(out, 0, zeroed, part, at, at, at + size);
    }
    std::fill(out + zeroed, out + length, T(0.0f));
}

// Tiles need plain parts in time order, as trains are.
template <class T>
bool SumParts<T>::tileable(std::size_t length) const {
    const std::size_t tiled = StreamingScope::active() ? kTiledBytesStreaming : kTiledBytes;
    return length * sizeof(T) >= tiled && lazies.empty() && inOrder;
}

// Each tile adds first the parts begun in earlier tiles, then those that begin in it, both in
// order: every sample still takes its parts in the parts' order.
template <class T>
void SumParts<T>::addTiled(T* out, std::size_t length) const {
    constexpr std::size_t kWidth = kTileBytes / sizeof(T);
    std::vector<T> tile(kWidth);
    std::vector<std::size_t> running;  // parts that reach past the tile before
    std::size_t next = 0;
    std::size_t begin = 0;
    std::size_t zeroed = 0;  // samples of the tile from here on hold no part yet
    const auto add = [&](std::size_t i, std::size_t end) {
        const SumPart<T>& part = parts[i];
        const std::size_t at = offsetAt(i);
        const std::size_t from = std::max(at, begin);
        const std::size_t to = std::min(at + part.data->size(), end);
        if (from < to) putRun(tile.data(), begin, zeroed, part, at, from, to);
        return at + part.data->size() > end;
    };
    for (; begin < length; begin += kWidth) {
        const std::size_t end = std::min(length, begin + kWidth);
        pollInterrupt(end - begin);
        zeroed = begin;
        std::size_t kept = 0;
        for (const std::size_t i : running)
            if (add(i, end)) running[kept++] = i;
        running.resize(kept);
        for (; next < parts.size() && offsetAt(next) < end; ++next)
            if (add(next, end)) running.push_back(next);
        std::fill(tile.data() + (zeroed - begin), tile.data() + (end - begin), T(0.0f));
        streamOut(out + begin, tile.data(), end - begin);
    }
}

// Parts in time order, none longer than kRollingLongest: the output is written once, each
// cache line as soon as no part to come reaches it, so its writes to memory overlap the adds
// instead of waiting for a whole tile. Samples are put as in addAhead, in a window of the
// output that rolls along it. Window positions are counted from `lead` samples before the
// output, where out's cache lines begin.
template <class T>
void SumParts<T>::addRolling(T* out, std::size_t length) const {
    constexpr std::size_t kWidth = kTileBytes / sizeof(T);
    constexpr std::size_t kLine = kLineBytes / sizeof(T);
    constexpr std::size_t kFlushLines = 8;
    std::vector<T> room(kWidth + kLine);
    T* const w =
        room.data() +
        (kLine - reinterpret_cast<std::uintptr_t>(room.data()) % kLineBytes / sizeof(T)) % kLine;
    const std::size_t lead = reinterpret_cast<std::uintptr_t>(out) % kLineBytes / sizeof(T);
    std::size_t base = 0;        // w[0] holds this position
    std::size_t flushed = lead;  // written out before this
    std::size_t zeroed = lead;   // no part has reached this and what follows
    // Writes out everything before `to`, zeros where no part reached, a window at a time.
    const auto flush = [&](std::size_t to) {
        while (flushed < to) {
            const std::size_t stop = std::min(to, base + kWidth);
            if (zeroed < stop) {
                std::fill(w + (zeroed - base), w + (stop - base), T(0.0f));
                zeroed = stop;
            }
            streamRun(out + (flushed - lead), w + (flushed - base), stop - flushed);
            flushed = stop;
            if (flushed == base + kWidth) base = flushed;
        }
    };
    const StreamFence fence;
    PollEvery poll;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SumPart<T>& part = parts[i];
        const std::size_t at = offsetAt(i) + lead;
        const std::size_t size = part.data->size();
        poll(size);
        // No part to come starts before this one: the lines before its start are final. They
        // go out a few at a time, or all before the window rolls on.
        const std::size_t ready = at - at % kLine;
        const bool roll = at + size > base + kWidth;
        if (ready >= flushed + kFlushLines * kLine || roll) flush(ready);
        if (roll) {
            const std::size_t keep = flushed - flushed % kLine;
            std::copy(w + (keep - base), w + (zeroed - base), w);
            base = keep;
        }
        putRun(w, base, zeroed, part, at, at, at + size);
    }
    flush(length + lead);
}

template struct SumParts<float>;
template struct SumParts<std::complex<float>>;

}  // namespace pulsewave
