/*
 * Builds a node from one record whose tag byte has already been consumed. The tag picks a maker,
 * which reads its fields in a fixed order through the shared `pos` and passes them to the node's
 * constructor, leaving `pos` just after the record. Truncated fields, bad codes, oversized counts
 * and values a constructor rejects with std::invalid_argument all surface as std::runtime_error.
 */
#include "serial/ShapeMakers.hpp"

#include <complex>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "envelopes/Blackman.hpp"
#include "envelopes/Drag.hpp"
#include "envelopes/FlattopDRAG.hpp"
#include "envelopes/Hann.hpp"
#include "envelopes/Kaiser.hpp"
#include "envelopes/Sampled.hpp"
#include "envelopes/Sech.hpp"
#include "envelopes/Shape.hpp"
#include "envelopes/SuperGaussian.hpp"
#include "serial/RecordIO.hpp"

namespace pulsewave {

namespace {

// Being noreturn, it may end a function that returns a value, as in makeSampled and makeShapeNode.
[[noreturn]] void refuse(const std::string& what, std::size_t at) {
    throw std::runtime_error("Serialized envelope has " + what + " at byte " + std::to_string(at) +
                             ".");
}

// The element count is checked by division against the bytes left, before any allocation.
template <class S>
std::vector<S> readArray(const std::string& in, std::size_t& pos, std::uint64_t n,
                         const char* what) {
    const std::size_t at = pos;
    // Multiplying instead could wrap: 2^61 doubles would come to 0 bytes. With 20 bytes left, 20 /
    // 8 gives 2, so a count of 3 doubles is refused. The subtraction relies on `pos` being within
    // the string, which the callers' preceding successful read of the count ensures.
    if (n > (in.size() - pos) / sizeof(S))
        refuse(std::string("a ") + what + " of " + std::to_string(n) +
                   " elements, more than the remaining " + std::to_string(in.size() - pos) +
                   " bytes hold,",
               at);
    std::vector<S> out(static_cast<std::size_t>(n));
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (n != 0) std::memcpy(out.data(), in.data() + pos, out.size() * sizeof(S));
    pos += out.size() * sizeof(S);
    return out;
}

EnvPtr makeSampled(const std::string& in, std::size_t& pos) {
    const double start = readF64(in, pos, "Sampled start");
    const double dt = readF64(in, pos, "Sampled dt");
    // Kept before the read moves `pos`, so that the error points at the code byte itself; dtypeAt
    // does the same.
    const std::size_t kindAt = pos;
    const std::uint8_t kind = readU8(in, pos, "Sampled interpolation");
    // The range is checked on the raw byte, before it is cast to the enum below.
    if (kind > static_cast<std::uint8_t>(Interpolation::Cubic))
        refuse("an unknown Sampled interpolation code " + std::to_string(kind), kindAt);
    const std::size_t dtypeAt = pos;
    const std::uint8_t dtype = readU8(in, pos, "Sampled dtype");
    const std::uint64_t n = readU64(in, pos, "Sampled sample count");
    const auto interp = static_cast<Interpolation>(kind);
    // The dtype sets the element size as well as the type: 3 samples take 12 bytes as float and 24
    // as complex<float>.
    if (dtype == 0)
        return std::make_shared<Sampled>(start, readArray<float>(in, pos, n, "Sampled array"), dt,
                                         interp);
    if (dtype == 1)
        return std::make_shared<Sampled>(
            start, readArray<std::complex<float>>(in, pos, n, "Sampled array"), dt, interp);
    refuse("a bad Sampled dtype code " + std::to_string(dtype) + " (0 float32, 1 complex64)",
           dtypeAt);
}

EnvPtr makeShape(const std::string& in, std::size_t& pos) {
    const double start = readF64(in, pos, "Shape start");
    const double end = readF64(in, pos, "Shape end");
    const float amp = readF32(in, pos, "Shape amp");
    const std::uint32_t nameLength = readU32(in, pos, "Shape name length");
    // The name is stored as a length and its bytes, with no terminator, so the parameter count
    // starts right after its last character.
    const std::vector<char> name = readArray<char>(in, pos, nameLength, "Shape name");
    const std::uint32_t nParams = readU32(in, pos, "Shape parameter count");
    std::vector<double> params = readArray<double>(in, pos, nParams, "Shape parameter list");
    return std::make_shared<Shape>(std::string(name.begin(), name.end()), start, end, amp,
                                   std::move(params));
}

// Position, length or width, amp, then `Extra` further f64 parameters.
template <class C, int Extra>
EnvPtr makeWindow(const std::string& in, std::size_t& pos) {
    // Fields go into locals first because C++ leaves the evaluation order of function arguments
    // open; reading them inside the constructor call could swap them.
    const double t0 = readF64(in, pos, "window t0");
    const double length = readF64(in, pos, "window length");
    const float amp = readF32(in, pos, "window amp");
    // Decided at compile time, so C needs only the constructor that matches its Extra: three
    // arguments for 0, four otherwise.
    if constexpr (Extra == 0) {
        return std::make_shared<C>(t0, length, amp);
    } else {
        const double extra = readF64(in, pos, "window parameter");
        return std::make_shared<C>(t0, length, amp, extra);
    }
}

// The record is 44 bytes: four doubles, a float at offset 32, then the last double at offset 36.
EnvPtr makeFlattopDrag(const std::string& in, std::size_t& pos) {
    const double t0 = readF64(in, pos, "FlattopDRAG t0");
    const double tlen = readF64(in, pos, "FlattopDRAG tlen");
    const double wLeft = readF64(in, pos, "FlattopDRAG w_left");
    const double wRight = readF64(in, pos, "FlattopDRAG w_right");
    const float amp = readF32(in, pos, "FlattopDRAG amp");
    const double coef = readF64(in, pos, "FlattopDRAG coef");
    return std::make_shared<FlattopDRAG>(t0, tlen, wLeft, wRight, amp, coef);
}

}  // namespace

namespace {

MadeNode makeNode(std::uint8_t tag, const std::string& in, std::size_t& pos) {
    switch (static_cast<EnvType>(tag)) {
        case EnvType::Sampled:
            return {makeSampled(in, pos), 0};
        case EnvType::Shape:
            return {makeShape(in, pos), 0};
        case EnvType::Sech:
            return {makeWindow<Sech, 0>(in, pos), 0};
        case EnvType::Hann:
            return {makeWindow<Hann, 0>(in, pos), 0};
        case EnvType::Blackman:
            return {makeWindow<Blackman, 0>(in, pos), 0};
        case EnvType::Kaiser:
            return {makeWindow<Kaiser, 1>(in, pos), 0};
        case EnvType::SuperGaussian:
            return {makeWindow<SuperGaussian, 1>(in, pos), 0};
        case EnvType::FlattopDRAG:
            return {makeFlattopDrag(in, pos), 0};
        case EnvType::Drag:
            // The record holds only beta, so the node is made here without the envelope it acts
            // on; this is the one case paired with 1 instead of 0.
            return {std::make_shared<Drag>(readF64(in, pos, "Drag beta")), 1};
        default:
            break;
    }
    throw std::runtime_error("Unknown envelope type.");
}

}  // namespace

// A record the constructor refuses (a NaN sample, an unregistered shape name) is a refused
// string like any other: std::runtime_error.
MadeNode makeShapeNode(std::uint8_t tag, const std::string& in, std::size_t& pos) {
    // `pos` is already past the tag, so the record began one byte earlier. It must be saved now,
    // since makeNode moves `pos` even when it fails partway.
    const std::size_t at = pos - 1;
    try {
        return makeNode(tag, in, pos);
    } catch (const std::invalid_argument& e) {
        // Only std::invalid_argument is reworded here; the std::runtime_error of a truncated field
        // or an unknown tag passes through with its own message.
        refuse(std::string("a record that cannot be built (") + e.what() + ")", at);
    }
}

}  // namespace pulsewave
