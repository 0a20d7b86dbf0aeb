/*
 * Holds many shifted, optionally scaled copies of one leaf as arrays of shifts and factors, and
 * builds nodes for them only on request. A new pack goes through settle(), which builds copy 0
 * with the leaf's own operators and accepts the pack only if the result has the chain that make()
 * and the view produce. Shifting or scaling a pack computes new arrays and settles again,
 * returning null when the caller must use real nodes instead. Subsets and slices skip that check
 * and remember their place in a root pack, so nodes() hands out the root's own nodes.
 */
#include "envelopes/composites/PackedCopies.hpp"

#include <numeric>
#include <type_traits>

#include "common/Interrupt.hpp"
#include "common/NodePool.hpp"
#include "common/SameBits.hpp"
#include "envelopes/composites/EnvProd.hpp"
#include "envelopes/composites/EnvShift.hpp"
#include "kernels/ComplexOps.hpp"

namespace pulsewave {

// The chain of copy i, in scratch nodes whose fields are set per copy.
class PackedCopies::ChainView final : public PackedLinks::View {
public:
    // The zero shift and factor are placeholders until chain() sets them. The pack is held by
    // reference and must outlive the view.
    explicit ChainView(const PackedCopies& pack)
        : pack(pack), shift(makeNode<EnvShift>(pack.leafNode, 0.0)) {
        switch (pack.scale) {
            case Scale::None:
                nodesOf = {shift.get()};
                break;
            case Scale::Real:
                real = makeNode<EnvProd<float>>(shift, 0.0f);
                // Outermost node first, as the sum samples the front of the chain.
                nodesOf = {real.get(), shift.get()};
                break;
            case Scale::Complex:
                cplx = makeNode<EnvProd<std::complex<float>>>(shift, 0.0f);
                nodesOf = {cplx.get(), shift.get()};
                break;
        }
    }

    // Each call overwrites the same scratch nodes, so a chain is valid only until the next call,
    // and threads must not share a view.
    const std::vector<const AbstractEnvelope*>& chain(std::size_t i) override {
        shift->dt = pack.dt[i];
        if (real) real->factor = pack.real[i];
        if (cplx) cplx->factor = pack.cplx[i];
        return nodesOf;
    }

private:
    const PackedCopies& pack;
    std::shared_ptr<EnvShift> shift;
    std::shared_ptr<EnvProd<float>> real;
    std::shared_ptr<EnvProd<std::complex<float>>> cplx;
    std::vector<const AbstractEnvelope*> nodesOf;
};

PackedCopies::PackedCopies(Key, Ptr leaf, std::vector<double> dt, Scale scale)
    : leafNode(std::move(leaf)), dt(std::move(dt)), scale(scale) {}

// Tries a pack of one copy before taking the caller's vectors. They are moved from only on
// success, so after a null result the caller still has its shifts and factors. A null amp means
// bare shifted copies; otherwise there must be one factor per shift.
template <class Amp>
std::shared_ptr<const PackedCopies> PackedCopies::packed(const Ptr& leaf, std::vector<double>& dt,
                                                         std::vector<Amp>* amp, Scale scale) {
    if (dt.empty() || (amp && amp->size() != dt.size())) return nullptr;
    auto p = std::make_shared<PackedCopies>(Key{}, leaf, std::vector<double>{dt.front()}, scale);
    if constexpr (std::is_same_v<Amp, float>) {
        if (amp) p->real = {amp->front()};
    } else {
        if (amp) p->cplx = {amp->front()};
    }
    // Only copy 0 is checked, so the full arrays moved in below must keep the same first elements.
    if (!p->settle()) return nullptr;
    p->dt = std::move(dt);
    if constexpr (std::is_same_v<Amp, float>) {
        if (amp) p->real = std::move(*amp);
    } else {
        if (amp) p->cplx = std::move(*amp);
    }
    return p;
}

std::shared_ptr<const PackedCopies> PackedCopies::pack(const Ptr& leaf, std::vector<double>& dt) {
    return packed<float>(leaf, dt, nullptr, Scale::None);
}

std::shared_ptr<const PackedCopies> PackedCopies::pack(const Ptr& leaf, std::vector<double>& dt,
                                                       std::vector<float>& amp) {
    return packed(leaf, dt, &amp, Scale::Real);
}

std::shared_ptr<const PackedCopies> PackedCopies::pack(const Ptr& leaf, std::vector<double>& dt,
                                                       std::vector<std::complex<float>>& amp) {
    return packed(leaf, dt, &amp, Scale::Complex);
}

// Makes a pack over the same leaf with new values. It is settled afresh because the kind of chain,
// or the values of copy 0, may differ from this pack's.
std::shared_ptr<const PackedCopies> PackedCopies::derived(
    std::vector<double> shifts, Scale kind, std::vector<float> reals,
    std::vector<std::complex<float>> complexes) const {
    auto p = std::make_shared<PackedCopies>(Key{}, leafNode, std::move(shifts), kind);
    p->real = std::move(reals);
    p->cplx = std::move(complexes);
    if (!p->settle()) return nullptr;
    return p;
}

// A shift passes through a copy's product to its EnvShift, whose own shift adds.
std::shared_ptr<const PackedCopies> PackedCopies::shifted(double t) const {
    // Shifts of 0 and 10 moved by 5 become 5 and 15; the factors are carried over unchanged.
    std::vector<double> shifts(dt.size());
    for (std::size_t i = 0; i < dt.size(); ++i) shifts[i] = dt[i] + t;
    return derived(std::move(shifts), scale, real, cplx);
}

// The products' own operators: a bare copy gains a product, a product's factor is scaled.
std::shared_ptr<const PackedCopies> PackedCopies::scaled(float x) const {
    switch (scale) {
        case Scale::None:
            return derived(dt, Scale::Real, std::vector<float>(dt.size(), x), {});
        case Scale::Real: {
            std::vector<float> f(real.size());
            // The arithmetic here and in the complex cases mirrors EnvProd::mulReal and
            // mulComplex, so a packed copy gets the factor that its real node would get.
            for (std::size_t i = 0; i < f.size(); ++i) f[i] = real[i] * x;
            return derived(dt, Scale::Real, std::move(f), {});
        }
        case Scale::Complex: {
            std::vector<std::complex<float>> f(cplx.size());
            for (std::size_t i = 0; i < f.size(); ++i)
                f[i] = {cplx[i].real() * x, cplx[i].imag() * x};
            return derived(dt, Scale::Complex, {}, std::move(f));
        }
    }
    return nullptr;
}

std::shared_ptr<const PackedCopies> PackedCopies::scaled(std::complex<float> c) const {
    // Bare copies take c as it is. Real factors are folded in below and the pack becomes complex:
    // a factor of 2 with c = (1, 3) gives (2, 6).
    std::vector<std::complex<float>> f(dt.size(), c);
    if (scale == Scale::Real)
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = {c.real() * real[i], c.imag() * real[i]};
    if (scale == Scale::Complex)
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = cmul(cplx[i], c);
    return derived(dt, Scale::Complex, {}, std::move(f));
}

// Builds copy i as a user of the operators would, shift first and then factor. settle() compares
// the outcome with the packed form.
PackedCopies::Ptr PackedCopies::byOperators(std::size_t i) const {
    Ptr copy = leafNode->shift(dt[i]);
    switch (scale) {
        case Scale::None:
            return copy;
        case Scale::Real:
            return copy->mulReal(real[i]);
        case Scale::Complex:
            return copy->mulComplex(cplx[i]);
    }
    return copy;
}

// The chain settle() found the operators build, made directly: which nodes a leaf's operators
// make depends on the leaf's kind only, never on the shift or factor, and building them here
// spares each copy the reference counting that the operators' shared_from_this() costs.
PackedCopies::Ptr PackedCopies::make(std::size_t i) const {
    Ptr copy = makeNode<EnvShift>(leafNode, dt[i]);
    switch (scale) {
        case Scale::None:
            return copy;
        case Scale::Real:
            return makeNode<EnvProd<float>>(std::move(copy), real[i]);
        case Scale::Complex:
            return makeNode<EnvProd<std::complex<float>>>(std::move(copy), cplx[i]);
    }
    return copy;
}

// Copy 0 built for real (which also applies the depth limit) must be the view's chain, node
// for node and bit for bit; a leaf whose operators fold shifts or factors is not packed.
bool PackedCopies::settle() {
    // Everything below reads element 0.
    if (dt.empty()) return false;
    const Ptr copy = byOperators(0);
    const AbstractEnvelope* node = copy.get();
    switch (scale) {
        case Scale::None:
            break;
        case Scale::Real: {
            const auto* prod = dynamic_cast<const EnvProd<float>*>(node);
            if (!prod || !sameBits(prod->factor, real[0])) return false;
            node = prod->child.get();
            break;
        }
        case Scale::Complex: {
            const auto* prod = dynamic_cast<const EnvProd<std::complex<float>>*>(node);
            if (!prod || !sameBits(prod->factor, cplx[0])) return false;
            node = prod->child.get();
            break;
        }
    }
    const auto* shift = dynamic_cast<const EnvShift*>(node);
    // The shift must sit directly on this very leaf, compared by pointer. A leaf that answers
    // shift() with a different child or a merged shift fails here.
    if (!shift || shift->child != leafNode || !sameBits(shift->dt, dt[0])) return false;
    // The chains of all copies have the same shape, so the depth of copy 0 holds for each.
    copyDepth = copy->depth();
    return true;
}

std::unique_ptr<PackedLinks::View> PackedCopies::view() const {
    return std::make_unique<ChainView>(*this);
}

// Starts a pack whose values are taken from this one. It needs no settle() because the leaf and
// kind of chain are unchanged, but the caller must still record which root copies were picked.
std::shared_ptr<PackedCopies> PackedCopies::picking(
    std::vector<double> shifts, std::vector<float> reals,
    std::vector<std::complex<float>> complexes) const {
    auto p = std::make_shared<PackedCopies>(Key{}, leafNode, std::move(shifts), scale);
    p->real = std::move(reals);
    p->cplx = std::move(complexes);
    p->copyDepth = copyDepth;
    // Picked from the root pack, so that a subset of a subset names the same nodes.
    p->parent = parent ? parent : shared_from_this();
    return p;
}

// The entries of `which` index this pack and must be below its size; they are stored as root
// indices. If this pack holds root copies 2, 5 and 7, picking 0 and 2 stores 2 and 7.
std::shared_ptr<const PackedCopies> PackedCopies::subset(
    const std::vector<std::size_t>& which) const {
    std::vector<double> shifts(which.size());
    // A factor array that is empty here stays empty in the subset, as the kind of scaling is the
    // same.
    std::vector<float> reals(real.empty() ? 0 : which.size());
    std::vector<std::complex<float>> complexes(cplx.empty() ? 0 : which.size());
    for (std::size_t k = 0; k < which.size(); ++k) {
        shifts[k] = dt[which[k]];
        if (!real.empty()) reals[k] = real[which[k]];
        if (!cplx.empty()) complexes[k] = cplx[which[k]];
    }
    auto p = picking(std::move(shifts), std::move(reals), std::move(complexes));
    p->picked.resize(which.size());
    for (std::size_t k = 0; k < which.size(); ++k) p->picked[k] = rootIndex(which[k]);
    return p;
}

// Takes copies first up to but not including last. Without an index per copy, a run needs only its
// starting place in the root: copies 3 to 6 of a root pack store just 3.
std::shared_ptr<const PackedCopies> PackedCopies::slice(std::size_t first, std::size_t last) const {
    // A run of a subset with an index per copy keeps one.
    if (!picked.empty()) {
        std::vector<std::size_t> which(last - first);
        std::iota(which.begin(), which.end(), first);
        return subset(which);
    }
    auto part = [first, last](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // The factor arrays that this kind of pack does not use are empty and must not be indexed.
        return v.empty() ? V{} : V(v.begin() + first, v.begin() + last);
    };
    auto p = picking(part(dt), part(real), part(cplx));
    p->pickedFirst = rootIndex(first);
    return p;
}

// Builds the nodes once, even when several threads ask together; the others wait for the first. If
// building throws, call_once lets a later call try again, and `all` is untouched because the nodes
// are gathered in a local vector.
const std::vector<PackedCopies::Ptr>& PackedCopies::nodes() const {
    std::call_once(buildOnce, [this] {
        std::vector<Ptr> made;
        made.reserve(size());
        if (parent) {
            // This builds the whole root pack even for a small subset, so that a copy is the same
            // node whichever pack it is reached through.
            const std::vector<Ptr>& theirs = parent->nodes();
            for (std::size_t k = 0; k < size(); ++k) made.push_back(theirs[rootIndex(k)]);
        } else {
            for (std::size_t i = 0; i < size(); ++i) made.push_back(make(i));
        }
        all = std::move(made);
        // Pairs with the acquire load in built(), so a thread that sees true also sees the
        // finished vector.
        allBuilt.store(true, std::memory_order_release);
    });
    return all;
}

// A subset answers for its root: once the root's nodes exist, its own nodes() has only pointers to
// copy.
bool PackedCopies::built() const {
    return parent ? parent->built() : allBuilt.load(std::memory_order_acquire);
}

}  // namespace pulsewave
