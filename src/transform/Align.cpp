#include "transform/Align.hpp"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "common/NodePool.hpp"
#include "envelopes/composites/EnvSum.hpp"
#include "transform/Rebuild.hpp"

namespace pulsewave {

namespace {

// `element(leaf, i)` builds copy i of a non-sum node. A sum's copies are its children's, in
// its order, sums inside it (only read from bytes) spliced in; a sum held by several parents
// stays one child with its copies inside, so that a shared sub-graph is copied once.
template <class Element>
EnvPtr alignNode(const EnvPtr& node, std::size_t n, const Element& element) {
    const Rebuild copies({false, true}, [&](const EnvPtr& leaf, Rebuild::Built& out) {
        // Room grows geometrically: a sum's leaves append one after another.
        if (out.capacity() < out.size() + n)
            out.reserve(std::max(out.size() + n, 2 * out.capacity()));
        for (std::size_t i = 0; i < n; ++i) out.push_back(element(leaf, i));
    });
    if (node->envType == EnvType::EnvSum) return copies.single(node);
    // Copies of a non-sum node are never sums, so they are appended without splicing.
    auto result = makeNode<EnvSum>();
    Rebuild::Built built = copies(node);
    result->children.reserve(built.size());
    for (auto& copy : built) result->appendChild(std::move(copy));
    return result;
}

// Copies of a node that is not a sum are kept packed where its operators allow.
template <class... Amp>
EnvPtr packedCopies(const EnvPtr& env, std::vector<double>& dt, Amp&... amp) {
    if (env->envType == EnvType::EnvSum || dt.empty()) return nullptr;
    auto copies = PackedCopies::pack(env, dt, amp...);
    if (!copies) return nullptr;
    return makeNode<EnvSum>(std::move(copies));
}

template <class Amp>
EnvPtr alignScaled(const EnvPtr& env, std::vector<double>& dt, std::vector<Amp>& amp) {
    // Checked once up front: every level of the recursion sees the same two vectors.
    if (dt.size() != amp.size()) throw std::runtime_error("dt and amp must have the same size.");
    if (EnvPtr packed = packedCopies(env, dt, amp)) return packed;
    return alignNode(env, dt.size(), [&dt, &amp](const EnvPtr& leaf, std::size_t i) {
        if constexpr (std::is_same_v<Amp, float>)
            return leaf->shift(dt[i])->mulReal(amp[i]);
        else
            return leaf->shift(dt[i])->mulComplex(amp[i]);
    });
}

}  // namespace

EnvPtr align(const EnvPtr& env, std::vector<double> dt) {
    if (EnvPtr packed = packedCopies(env, dt)) return packed;
    return alignNode(env, dt.size(),
                     [&dt](const EnvPtr& leaf, std::size_t i) { return leaf->shift(dt[i]); });
}

EnvPtr align(const EnvPtr& env, std::vector<double> dt, std::vector<float> amp) {
    return alignScaled(env, dt, amp);
}

EnvPtr align(const EnvPtr& env, std::vector<double> dt, std::vector<std::complex<float>> amp) {
    return alignScaled(env, dt, amp);
}

}  // namespace pulsewave
