#pragma once

#include <cstddef>
#include <cstdint>

namespace pulsewave {

// Grid places of the starts start + at[j], eight at a time over AVX-512 lanes, with the
// operations of WaveCache::gridPlace: the quanta rounded halves away from zero, then sample
// k[j] and offset key r[j] of their truncating division by `quantaPerSample`. Stops before the
// first vector holding a start that gridPlace would not place this way (|quanta| from
// `maxQuanta`, or NaN) or of 2^52 quanta or more; returns how many it
// placed, a multiple of eight. Zero where the CPU lacks the instructions.
std::size_t gridPlaceLanes(double start, const double* at, std::size_t n,
                           std::int64_t quantaPerSample, double maxQuanta, std::int64_t* k,
                           std::int64_t* r);

}  // namespace pulsewave
