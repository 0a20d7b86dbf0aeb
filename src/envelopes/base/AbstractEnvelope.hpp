#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "envelopes/base/EnvType.hpp"
#include "envelopes/base/NodeDefinition.hpp"
#include "envelopes/base/PackedLinks.hpp"
#include "sampling/PlainRun.hpp"
#include "sampling/TimeFuncResult.hpp"

namespace pulsewave {

class WaveCache;
class AbstractEnvelope;
class Envelope;
using EnvPtr = std::shared_ptr<AbstractEnvelope>;

// Node of an envelope graph. Nodes are always owned by std::shared_ptr and never change
// after construction, except EnvSum's in-place addition.
class AbstractEnvelope : public std::enable_shared_from_this<AbstractEnvelope> {
public:
    virtual ~AbstractEnvelope() = default;
    virtual double start() const = 0;
    virtual double end() const = 0;
    virtual bool is_complex() const = 0;
    virtual double duration() const { return end() - start(); }
    virtual std::string repr() const { return "AbstractEnvelope"; }
    virtual EnvPtr add(const EnvPtr& other);
    virtual EnvPtr radd(const double& x);
    virtual EnvPtr iadd(const EnvPtr& other);
    virtual EnvPtr mulComplex(std::complex<float> factor);
    virtual EnvPtr mulReal(float factor);
    virtual EnvPtr shift(double dt);
    virtual TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const = 0;
    virtual TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc,
                                                                double shift) const = 0;

    // The node's byte record, its type tag first (from its definition, see NodeDefinition.hpp).
    virtual void writeRecord(ByteSink& out) const = 0;
    // Children in link order: what the writer links and what graph walks follow.
    virtual std::size_t linkCount() const { return 0; }
    virtual const AbstractEnvelope* link(std::size_t) const { return nullptr; }
    // The links in packed form, when they are kept so (then link(i) builds them all on first use).
    virtual const PackedLinks* packedLinks() const { return nullptr; }
    // Sets the children of a node read from bytes, as many as its record implies; the reader
    // has checked every required link type.
    virtual void setLinks(const EnvPtr*) {}

    // Sums sample most children through these: they fill `run` with exactly what
    // realTimeFunc / complexTimeFunc would give and return true, or return false when the
    // samples are not a single scaled cached vector (the caller then takes the general path).
    virtual bool plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const;
    virtual bool plainComplexRun(WaveCache& wc, double shift,
                                 PlainRun<std::complex<float>>& run) const;
    // The primitive whose plain runs this node's are, when the node is that primitive under
    // shifts only; `shift` becomes the shift the primitive's own run gets. Null otherwise.
    virtual const Envelope* shiftedPrimitive(double& shift) const;
    // The same through one product above the shifts: `product` becomes that product, whose
    // scaleRun then does to the primitive's run what its plain runs do. Null otherwise.
    virtual const Envelope* scaledPrimitive(double& shift, const AbstractEnvelope*& product) const {
        product = nullptr;
        return shiftedPrimitive(shift);
    }
    // A product's step on its child's plain run; false where its plain runs give none.
    virtual bool scaleRun(PlainRun<float>& run) const;
    virtual bool scaleRun(PlainRun<std::complex<float>>& run) const;

    // Levels from this node down to its deepest leaf (1 for a leaf).
    std::size_t depth() const { return nodeDepth; }
    // Recomputes depth() from the children; composites override it.
    virtual void updateDepth() {}

    // Deeper graphs are refused where they are built, so that every recursive walk
    // (sampling, repr, serialization, destruction) stays far from the stack limit.
    static constexpr std::size_t kMaxDepth = 1000;

    // Fixed by the concrete class's definition.
    const EnvType envType;

protected:
    explicit AbstractEnvelope(const NodeInfo& info) : envType(info.tag) {}

    // Sets depth() to one more than `childDepth`; throws std::runtime_error beyond kMaxDepth.
    void setDepthAbove(std::size_t childDepth);

    std::size_t nodeDepth = 1;

    AbstractEnvelope(const AbstractEnvelope&) = default;
    AbstractEnvelope& operator=(const AbstractEnvelope&) = delete;
};

}  // namespace pulsewave
