#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Copies of one node, copy i being leaf->shift(dt[i]), scaled by amp[i] when amplitudes are
// given: an EnvShift over the leaf under an EnvProd. Holds 12 or 16 bytes per copy; the
// nodes themselves are built only when a caller needs them.
class PackedCopies final : public PackedLinks, public std::enable_shared_from_this<PackedCopies> {
public:
    // The packed form of those copies, taking the vectors' contents; or null, the vectors
    // untouched, when the leaf's own operators would build anything else (then the caller
    // builds the nodes).
    static std::shared_ptr<const PackedCopies> pack(const Ptr& leaf, std::vector<double>& dt);
    static std::shared_ptr<const PackedCopies> pack(const Ptr& leaf, std::vector<double>& dt,
                                                    std::vector<float>& amp);
    static std::shared_ptr<const PackedCopies> pack(const Ptr& leaf, std::vector<double>& dt,
                                                    std::vector<std::complex<float>>& amp);

    // What the operators make of every copy, still packed: `>> t` on each, `* x` and `* c`.
    std::shared_ptr<const PackedCopies> shifted(double t) const;
    std::shared_ptr<const PackedCopies> scaled(float x) const;
    std::shared_ptr<const PackedCopies> scaled(std::complex<float> c) const;

    // Copies which[0], which[1], ... of these, the same copies: their nodes, once built, are
    // these copies' nodes.
    std::shared_ptr<const PackedCopies> subset(const std::vector<std::size_t>& which) const;
    // subset of copies first .. last - 1, taken by the run: a long train's blocks are made
    // without an index per copy.
    std::shared_ptr<const PackedCopies> slice(std::size_t first, std::size_t last) const;

    std::size_t size() const override { return dt.size(); }
    // The shift of copy i's shift node.
    double shift(std::size_t i) const { return dt[i]; }
    // The factor of copy i's product, of the kind scaling() names.
    float realFactor(std::size_t i) const { return real[i]; }
    std::complex<float> complexFactor(std::size_t i) const { return cplx[i]; }
    const Ptr& leaf() const override { return leafNode; }
    Ptr make(std::size_t i) const override;
    std::unique_ptr<View> view() const override;
    const std::vector<Ptr>& nodes() const override;
    bool built() const override;

    // Depth of every copy.
    std::size_t linkDepth() const { return copyDepth; }

    enum class Scale : std::uint8_t { None, Real, Complex };
    // Whether the copies have a product over their shift node, and of which kind.
    Scale scaling() const { return scale; }

private:
    struct Key {};

public:
    PackedCopies(Key, Ptr leaf, std::vector<double> dt, Scale scale);

private:
    // Whether copy 0 built by the leaf's operators is the chain a view gives; notes its depth.
    bool settle();
    // Copy i as the leaf's `>>` and `*` build it.
    Ptr byOperators(std::size_t i) const;
    // A settled pack over the same leaf, or null.
    std::shared_ptr<const PackedCopies> derived(std::vector<double> shifts, Scale kind,
                                                std::vector<float> reals,
                                                std::vector<std::complex<float>> complexes) const;
    // A pack of copy 0 alone, settled, then given all the copies; or null.
    template <class Amp>
    static std::shared_ptr<const PackedCopies> packed(const Ptr& leaf, std::vector<double>& dt,
                                                      std::vector<Amp>* amp, Scale scale);

    Ptr leafNode;
    std::vector<double> dt;
    std::vector<float> real;
    std::vector<std::complex<float>> cplx;
    Scale scale;
    std::size_t copyDepth = 0;

    // A subset's copies are its parent's copies picked[0], picked[1], ..., or, picked empty,
    // its copies pickedFirst, pickedFirst + 1, ...
    std::shared_ptr<const PackedCopies> parent;
    std::vector<std::size_t> picked;
    std::size_t pickedFirst = 0;
    // Copy k's index in the root pack.
    std::size_t rootIndex(std::size_t k) const {
        if (!parent) return k;
        return picked.empty() ? pickedFirst + k : picked[k];
    }
    // A pack of these copies' shifts and amplitudes, under the same root as these.
    std::shared_ptr<PackedCopies> picking(std::vector<double> shifts, std::vector<float> reals,
                                          std::vector<std::complex<float>> complexes) const;

    mutable std::once_flag buildOnce;
    mutable std::vector<Ptr> all;
    mutable std::atomic<bool> allBuilt{false};

    class ChainView;
};

}  // namespace pulsewave
