#include "instrument/FirKernel.hpp"

#include <algorithm>

namespace pulsewave {

FirKernel::FirKernel(std::vector<double> h) : taps(std::move(h)), window(taps.size() - 1, 0.0) {}

void FirKernel::process(double* data, std::size_t count) {
    const std::size_t history = taps.size() - 1;
    window.resize(history);
    window.insert(window.end(), data, data + count);
    std::fill(data, data + count, 0.0);
    // Tap by tap over the block: each output still sums its terms in order of k, and the
    // inner loop runs over contiguous samples.
    for (std::size_t k = 0; k < taps.size(); ++k) {
        const double h = taps[k];
        const double* x = window.data() + history - k;
        for (std::size_t n = 0; n < count; ++n) data[n] += h * x[n];
    }
    window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(history));
}

std::vector<double> FirKernel::state() const {
    return {window.end() - static_cast<std::ptrdiff_t>(taps.size() - 1), window.end()};
}

void FirKernel::setState(const std::vector<double>& state) { window = state; }

}  // namespace pulsewave
