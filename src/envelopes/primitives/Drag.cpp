/*
 * Builds a complex pulse from a real child: the child's shape becomes the real part and beta times
 * its slope the imaginary part. Both the public constructor and setLinks go through attach, which
 * checks the child, copies its span, amplitude and name, and joins its cache key to beta's.
 * complexShape needs that link to be in place.
 */
#include "envelopes/primitives/Drag.hpp"

#include <cmath>
#include <stdexcept>

#include "common/Constants.hpp"
#include "envelopes/primitives/Derivatives.hpp"

namespace pulsewave {

Drag::Drag(const Record& r) : Defined(0.0, 0.0, true, 1.0f), beta(r.beta) {
    features = std::make_shared<std::vector<std::int64_t>>(1, 0);
}

Drag::Drag(EnvPtr child, double beta) : Drag(Record{beta}) { attach(std::move(child)); }

void Drag::attach(EnvPtr node) {
    if (!dynamic_cast<const Envelope*>(node.get()))
        throw std::invalid_argument("Drag needs a primitive child, not " + node->repr() + ".");
    // Checked before the first field changes, so a refused child leaves this node as it was.
    requireDerivative(*node);
    const auto& inner = dynamic_cast<const Envelope&>(*node);
    startTime = inner.startTime;
    endTime = inner.endTime;
    amp = inner.amp;
    name = "Drag(" + inner.name + ")";
    // beta's key and exact value, then the child's.
    setShapeKey({{beta, kFineQuantum}});
    // Appended after setShapeKey has set beta's own entry, so beta comes first in the key.
    features->insert(features->end(), inner.features->begin(), inner.features->end());
    auto exact = std::make_shared<std::vector<double>>(*shapeParams);
    if (inner.shapeParams)
        exact->insert(exact->end(), inner.shapeParams->begin(), inner.shapeParams->end());
    shapeParams = std::move(exact);
    cacheable = cacheable && inner.cacheable;
    setDepthAbove(node->depth());
    // Moved last, because node->depth() above still needs the pointer.
    child = std::move(node);
}

std::shared_ptr<Samples<std::complex<float>>> Drag::complexShape(double offset, std::uint64_t count,
                                                                 double resolution) const {
    // The unchecked cast relies on attach having accepted only an Envelope.
    const auto& inner = static_cast<const Envelope&>(*child);
    const auto real = inner.realShape(offset, count, resolution);
    const auto slope = derivativeShape(inner, offset, count, resolution);
    auto out = makeSampleVector<std::complex<float>>(count);
    for (std::uint64_t i = 0; i < count; ++i)
        (*out)[i] = {(*real)[i], static_cast<float>(beta * slope[i])};
    return out;
}

void Drag::setLinks(const EnvPtr* links) {
    try {
        attach(links[0]);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("Serialized envelope has a Drag node that cannot be "
                                             "linked: ") +
                                 e.what());
    }
}

}  // namespace pulsewave
