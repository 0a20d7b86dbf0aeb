/*
 * Builds one kernel per filter for a single grid step and runs samples through them in order. The
 * kernels carry the memory of past samples, so consecutive run() calls continue one signal, and
 * the state read after a run can start another chain of the same filters.
 */
#include "instrument/FilterChain.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace pulsewave {

namespace {
constexpr std::size_t kBlock = 2048;
}

FilterChain::FilterChain(const std::vector<PredistortionPtr>& given, double resolution)
    : filters(given) {
    // Checked here as well so that a chain with no filters still refuses a bad step.
    requireResolution(resolution);
    for (const PredistortionPtr& f : filters) kernels.push_back(f->kernel(resolution));
}

void FilterChain::setState(const State& state) {
    if (state.size() != filters.size())
        throw std::invalid_argument("Filter state holds " + std::to_string(state.size()) +
                                    " entries; expected one per filter, " +
                                    std::to_string(filters.size()) + ".");
    // Every entry is checked before a kernel is touched, so a refused state leaves the chain as it
    // was.
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (state[i].size() != filters[i]->stateSize())
            throw std::invalid_argument("Filter state " + std::to_string(i) + " has " +
                                        std::to_string(state[i].size()) + " values; " +
                                        filters[i]->repr() + " keeps " +
                                        std::to_string(filters[i]->stateSize()) + ".");
        for (double v : state[i])
            if (!std::isfinite(v))
                throw std::invalid_argument("Filter state " + std::to_string(i) +
                                            " holds a value that is not finite.");
    }
    for (std::size_t i = 0; i < filters.size(); ++i) kernels[i]->setState(state[i]);
}

FilterChain::State FilterChain::state() const {
    State s;
    for (const auto& k : kernels) s.push_back(k->state());
    return s;
}

void FilterChain::run(double* data, std::size_t count) {
    // Splitting does not change the result, because each kernel resumes from its own state: 5000
    // samples go as 2048, 2048 and 904.
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        for (const auto& k : kernels) k->process(data + at, n);
    }
}

}  // namespace pulsewave
