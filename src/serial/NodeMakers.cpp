/*
 * Turns one serialized envelope record into an unlinked node and the number of links it needs.
 * `makeNode` picks a maker by tag, and the maker reads its fields in record order through the
 * shared cursor `pos`, so each read starts where the previous one stopped. Nodes that have
 * children are created with empty child slots, and the returned link count says how many entries
 * of the link section belong to them. Tags with no case of their own go on to `makeShapeNode`.
 */
#include "serial/NodeMakers.hpp"

#include <complex>
#include <stdexcept>

#include "envelopes/CosineDRAG.hpp"
#include "envelopes/EnvMix.hpp"
#include "envelopes/EnvProd.hpp"
#include "envelopes/EnvShift.hpp"
#include "envelopes/EnvSum.hpp"
#include "envelopes/Flattop.hpp"
#include "envelopes/Gaussian.hpp"
#include "envelopes/GaussianDRAG.hpp"
#include "envelopes/MixExp.hpp"
#include "envelopes/Rect.hpp"
#include "envelopes/RippleRect.hpp"
#include "envelopes/Triangle.hpp"
#include "serial/RecordIO.hpp"
#include "serial/ShapeMakers.hpp"

namespace pulsewave {

namespace {

// Fields are read into locals first: the order of evaluation of constructor arguments
// is unspecified, the order of the record is not.

EnvPtr makeGaussian(const std::string& in, std::size_t& pos) {
    const double t0 = readF64(in, pos, "Gaussian t0");
    const double w = readF64(in, pos, "Gaussian w");
    const float amp = readF32(in, pos, "Gaussian amp");
    return std::make_shared<Gaussian>(t0, w, amp);
}

// One reader serves both DRAG types because their records have the same six fields. `Drag` must
// have a constructor taking them in this order, and the field names passed to the reads don't tell
// the two types apart.
template <class Drag>
EnvPtr makeDrag(const std::string& in, std::size_t& pos) {
    const double t0 = readF64(in, pos, "DRAG t0");
    const double w = readF64(in, pos, "DRAG w");
    const float amp = readF32(in, pos, "DRAG amp");
    const double coef = readF64(in, pos, "DRAG coef");
    const double df = readF64(in, pos, "DRAG df");
    const double phase = readF64(in, pos, "DRAG phase");
    return std::make_shared<Drag>(t0, w, amp, coef, df, phase);
}

EnvPtr makeTriangle(const std::string& in, std::size_t& pos) {
    const double t0 = readF64(in, pos, "Triangle t0");
    const double tlen = readF64(in, pos, "Triangle tlen");
    const float amp = readF32(in, pos, "Triangle amp");
    // Any nonzero byte counts as true, not just 1.
    const bool fall = readU8(in, pos, "Triangle fall") != 0;
    return std::make_shared<Triangle>(t0, tlen, amp, fall);
}

EnvPtr makeRect(const std::string& in, std::size_t& pos) {
    const double t0 = readF64(in, pos, "Rect t0");
    const double tlen = readF64(in, pos, "Rect tlen");
    const float amp = readF32(in, pos, "Rect amp");
    return std::make_shared<Rect>(t0, tlen, amp);
}

EnvPtr makeFlattop(const std::string& in, std::size_t& pos) {
    const double t0 = readF64(in, pos, "Flattop t0");
    const double tlen = readF64(in, pos, "Flattop tlen");
    const double wLeft = readF64(in, pos, "Flattop w_left");
    const double wRight = readF64(in, pos, "Flattop w_right");
    // The amplitude is the last field here, while RippleRect and Rect have it right after `tlen`.
    // Swapping reads of different widths would misalign the fields that follow.
    const float amp = readF32(in, pos, "Flattop amp");
    return std::make_shared<Flattop>(t0, tlen, wLeft, wRight, amp);
}

EnvPtr makeRippleRect(const std::string& in, std::size_t& pos) {
    const double t0 = readF64(in, pos, "RippleRect t0");
    const double tlen = readF64(in, pos, "RippleRect tlen");
    const float amp = readF32(in, pos, "RippleRect amp");
    const double w = readF64(in, pos, "RippleRect w");
    const double r0 = readF64(in, pos, "RippleRect ripple0");
    const double r1 = readF64(in, pos, "RippleRect ripple1");
    const double r2 = readF64(in, pos, "RippleRect ripple2");
    const double r3 = readF64(in, pos, "RippleRect ripple3");
    return std::make_shared<RippleRect>(t0, tlen, amp, w, r0, r1, r2, r3);
}

EnvPtr makeMixExp(const std::string& in, std::size_t& pos) {
    const double start = readF64(in, pos, "MixExp start");
    const double end = readF64(in, pos, "MixExp end");
    const double df = readF64(in, pos, "MixExp df");
    const double phase = readF64(in, pos, "MixExp phase");
    const bool dynamical = readU8(in, pos, "MixExp dynamical") != 0;
    return std::make_shared<MixExp>(start, end, df, phase, dynamical);
}

EnvPtr makeShift(const std::string& in, std::size_t& pos) {
    const double dt = readF64(in, pos, "EnvShift dt");
    // The child stays null at this point; `makeNode` reports one link for it.
    return std::make_shared<EnvShift>(nullptr, dt);
}

// Any kind byte but 0 is the complex kind.
EnvPtr makeProd(const std::string& in, std::size_t& pos) {
    const std::uint8_t kind = readU8(in, pos, "EnvProd kind");
    const float re = readF32(in, pos, "EnvProd factor");
    // A real factor ends the record here, 5 bytes in. Reading `im` before this test would consume
    // 4 bytes of whatever follows; only the complex record has them, 9 bytes in all.
    if (kind == 0) return std::make_shared<EnvProd<float>>(nullptr, re);
    const float im = readF32(in, pos, "EnvProd factor");
    return std::make_shared<EnvProd<std::complex<float>>>(nullptr, std::complex<float>(re, im));
}

// The count is checked by division against what the rest of the string can hold, so a
// forged count can neither overflow nor make us allocate beyond the input's size.
EnvPtr makeSum(const std::string& in, std::size_t& pos, std::uint64_t claimedLinks) {
    // Kept for the error message, since reading the count moves `pos` past it.
    const std::size_t at = pos;
    const std::uint64_t n = readU64(in, pos, "EnvSum child count");
    // Whole links that fit after the count, with a partial one dropped: 42 bytes left give room
    // for 10. If earlier records claim 7 of them, a count of 3 passes and 4 is refused.
    const std::uint64_t room = (in.size() - pos) / sizeof(std::uint32_t);
    // The first test has to come first: it keeps the unsigned `room - claimedLinks` from wrapping
    // to a huge value that would let any count through.
    if (claimedLinks > room || n > room - claimedLinks)
        throw std::runtime_error("Serialized envelope has an EnvSum child count of " +
                                 std::to_string(n) + " at byte " + std::to_string(at) +
                                 ", more than the remaining " + std::to_string(in.size() - pos) +
                                 " bytes can link.");
    // The cast loses nothing, as `n` is at most `room`, which came from a `size_t`. A count of 0
    // is accepted when the earlier links fit.
    return std::make_shared<EnvSum>(static_cast<std::size_t>(n));
}

}  // namespace

MadeNode makeNode(std::uint8_t tag, const std::string& in, std::size_t& pos,
                  std::uint64_t claimedLinks) {
    switch (static_cast<EnvType>(tag)) {
        case EnvType::Gaussian:
            return {makeGaussian(in, pos), 0};
        case EnvType::GaussianDRAG:
            return {makeDrag<GaussianDRAG>(in, pos), 0};
        case EnvType::CosineDRAG:
            return {makeDrag<CosineDRAG>(in, pos), 0};
        case EnvType::Triangle:
            return {makeTriangle(in, pos), 0};
        case EnvType::Rect:
            return {makeRect(in, pos), 0};
        case EnvType::Flattop:
            return {makeFlattop(in, pos), 0};
        case EnvType::RippleRect:
            return {makeRippleRect(in, pos), 0};
        case EnvType::MixExp:
            return {makeMixExp(in, pos), 0};
        case EnvType::EnvMix:
            // An EnvMix record has no fields, so `pos` stays just past the tag.
            return {std::make_shared<EnvMix>(), 2};
        case EnvType::EnvShift:
            return {makeShift(in, pos), 1};
        case EnvType::EnvProd:
            return {makeProd(in, pos), 1};
        case EnvType::EnvSum: {
            auto sum = makeSum(in, pos, claimedLinks);
            // Read before the return moves `sum` away: braced initializers are evaluated left to
            // right, so taking the size inside the braces would dereference an emptied pointer.
            // The cast holds because `makeSum` returns nothing but an EnvSum.
            const std::uint64_t n = static_cast<const EnvSum&>(*sum).children.size();
            return {std::move(sum), n};
        }
        default:
            break;
    }
    // No case above matched, so `pos` is still just past the tag and the shape maker reads the
    // record from its first field.
    return makeShapeNode(tag, in, pos);
}

}  // namespace pulsewave
