#include "transform/Align.hpp"

#include <stdexcept>
#include <type_traits>

#include "envelopes/composites/EnvSum.hpp"

namespace pulsewave {

namespace {

// `element(leaf, i)` builds copy i of a non-sum node.
template <class Element>
EnvPtr alignNode(const EnvPtr& node, std::size_t n, const Element& element) {
    auto result = std::make_shared<EnvSum>();
    if (node->envType == EnvType::EnvSum) {
        for (const auto& child : static_cast<const EnvSum&>(*node).children)
            result->iadd(alignNode(child, n, element));
        return result;
    }
    // Copies of a non-sum node are never sums, so they are appended without splicing.
    result->children.reserve(n);
    for (std::size_t i = 0; i < n; ++i) result->appendChild(element(node, i));
    return result;
}

template <class Amp>
EnvPtr alignScaled(const EnvPtr& env, const std::vector<double>& dt, const std::vector<Amp>& amp) {
    // Checked once up front: every level of the recursion sees the same two vectors.
    if (dt.size() != amp.size()) throw std::runtime_error("dt and amp must have the same size.");
    return alignNode(env, dt.size(), [&dt, &amp](const EnvPtr& leaf, std::size_t i) {
        if constexpr (std::is_same_v<Amp, float>)
            return leaf->shift(dt[i])->mulReal(amp[i]);
        else
            return leaf->shift(dt[i])->mulComplex(amp[i]);
    });
}

}  // namespace

EnvPtr align(const EnvPtr& env, const std::vector<double>& dt) {
    return alignNode(env, dt.size(),
                     [&dt](const EnvPtr& leaf, std::size_t i) { return leaf->shift(dt[i]); });
}

EnvPtr align(const EnvPtr& env, const std::vector<double>& dt, const std::vector<float>& amp) {
    return alignScaled(env, dt, amp);
}

EnvPtr align(const EnvPtr& env, const std::vector<double>& dt,
             const std::vector<std::complex<float>>& amp) {
    return alignScaled(env, dt, amp);
}

}  // namespace pulsewave
