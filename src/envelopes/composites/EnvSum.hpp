#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"
#include "envelopes/composites/ChildList.hpp"

namespace pulsewave {

// What a sum's start(), end() and is_complex() give; extentKnown is false when the graph below
// holds a sum without children (possible only in bytes). Outside the class, so that it is
// complete wherever the sum's members are declared.
struct SumSummary {
    bool complex = false;
    bool extentKnown = false;
    double start = 0.0;
    double end = 0.0;
};

// Sum of children placed on the common grid; the only node that grows in place (+=).
class EnvSum : public Defined<EnvSum, AbstractEnvelope> {
public:
    static constexpr NodeInfo kInfo{EnvType::EnvSum, "EnvSum"};
    struct Record {
        std::uint64_t count;
        template <class Archive>
        void fields(Archive& ar) {
            ar(count, "EnvSum child count");
        }
    };
    static std::uint64_t links(const Record& r) { return r.count; }

    EnvSum();
    // A sum over packed copies of one node.
    explicit EnvSum(std::shared_ptr<const PackedCopies> copies);
    // A sum with as many empty children as the record counts, filled later by setLinks.
    explicit EnvSum(const Record& r);
    Record record() const { return {children.size()}; }

    // An empty sum has no extent: start(), end() and sampling throw std::runtime_error.
    double start() const override;
    double end() const override;
    bool is_complex() const override;
    std::string repr() const override;
    EnvPtr add(const EnvPtr& other) override;
    EnvPtr iadd(const EnvPtr& other) override;
    EnvPtr mulComplex(std::complex<float> c) override;
    EnvPtr mulReal(float x) override;
    EnvPtr shift(double t) override;
    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    std::size_t linkCount() const override { return children.size(); }
    const AbstractEnvelope* link(std::size_t i) const override { return children[i].get(); }
    const PackedLinks* packedLinks() const override { return children.copies(); }
    void setLinks(const EnvPtr* links) override;
    void updateDepth() override;

    // Appends one child as it is (a sum is not spliced), keeping the depth bound.
    void appendChild(EnvPtr child);

    ChildList children;

    using Summary = SumSummary;
    const Summary& summarised() const;
    // Sets the summary of a sum not yet shared with any other thread, known from how it was
    // made, so that its first use need not fold the graph below.
    void presetSummary(const Summary& known);

    // Throws std::runtime_error for a sum without children.
    void requireChildren() const;

private:
    void append(const EnvPtr& other);
    void raiseDepthFor(const AbstractEnvelope& child);
    void note(const EnvPtr& child, bool first);

    // A cache of summarised(), filled on first use; once ready it is read without the lock
    // (a sum only grows under the exclusive graph lock, which no reader holds meanwhile).
    mutable std::optional<Summary> summary;
    mutable std::atomic<bool> summaryReady{false};
    template <class T, class Sample>
    TimeFuncResult<T> accumulate(WaveCache& wc, double shift, Sample sample) const;
    template <class Op>
    EnvPtr distribute(bool throughProducts, Op op);
};

}  // namespace pulsewave
