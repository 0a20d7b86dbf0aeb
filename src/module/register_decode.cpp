/*
 * Exposes decoding to Python for one envelope, for a list of envelopes and for blocks of one
 * envelope. Every entry point follows the same path: arguments are checked and unpacked first, the
 * native decoder runs inside withoutGil, and the result is wrapped once that call has returned.
 * Each decoded item reaches Python as a pair of its start time and a real or complex sample
 * buffer.
 */
#include "module/bindings.hpp"

#include "decode/Decoder.hpp"
#include "decode/ParallelDecode.hpp"
#include "module/ArrayArgs.hpp"
#include "module/Initialised.hpp"
#include "module/NativeCall.hpp"
#include "sampling/VectorBuffer.hpp"
#include "sampling/WaveCache.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace pulsewave {

namespace {
using Buffer = std::variant<std::shared_ptr<VectorBuffer<float>>,
                            std::shared_ptr<VectorBuffer<std::complex<float>>>>;

// The flag and the variant must agree, since std::get throws std::bad_variant_access on the wrong
// alternative. The shared pointer to the samples is moved into the buffer object, so no sample is
// copied here.
std::pair<double, Buffer> toPython(DecodedSamples&& d) {
    if (d.isComplex) {
        auto& v = std::get<std::shared_ptr<Samples<std::complex<float>>>>(d.samples);
        return {d.t0, std::make_shared<VectorBuffer<std::complex<float>>>(std::move(v))};
    }
    auto& v = std::get<std::shared_ptr<Samples<float>>>(d.samples);
    return {d.t0, std::make_shared<VectorBuffer<float>>(std::move(v))};
}

// Keeps the decoder's order, so result i belongs to input i. An empty input gives an empty list.
std::vector<std::pair<double, Buffer>> toPython(std::vector<DecodedSamples>&& all) {
    std::vector<std::pair<double, Buffer>> out;
    out.reserve(all.size());
    for (auto& d : all) out.push_back(toPython(std::move(d)));
    return out;
}

// Absent becomes 0, which tells the decoder that no count was chosen. An explicit 0 is therefore
// refused and cannot pass for the default. The signed type lets -1 arrive as a number and be named
// in the error.
std::size_t threadCount(const std::optional<long long>& threads) {
    if (!threads) return 0;
    if (*threads < 1)
        throw py::value_error("threads must be at least 1, got " + std::to_string(*threads));
    return static_cast<std::size_t>(*threads);
}

// Pairs the two lists into one window per envelope. An empty result means that no windows were
// given.
std::vector<DecodeWindow> windowsOf(std::size_t count,
                                    const std::optional<std::vector<double>>& starts,
                                    const std::optional<std::vector<double>>& ends) {
    if (!starts && !ends) return {};
    // Both absent has already returned, so this catches exactly one list missing.
    if (!starts || !ends)
        throw py::value_error("decode_many needs both starts and ends, or neither");
    // Must precede the loop, which indexes both lists up to count: 3 envelopes with 3 starts and 2
    // ends stop here instead of reading past the end.
    if (starts->size() != count || ends->size() != count)
        throw py::value_error("decode_many needs one start and one end per envelope: got " +
                              std::to_string(count) + " envelopes, " +
                              std::to_string(starts->size()) + " starts and " +
                              std::to_string(ends->size()) + " ends");
    std::vector<DecodeWindow> windows(count);
    for (std::size_t i = 0; i < count; ++i) windows[i] = {(*starts)[i], (*ends)[i]};
    return windows;
}

std::vector<std::pair<double, Buffer>> decodeManyPy(
    const std::vector<EnvPtr>& envs, Initialised<WaveCache> wc,
    const std::optional<std::vector<double>>& starts,
    const std::optional<std::vector<double>>& ends, const std::optional<long long>& threads) {
    // A None inside the list is not covered by the none(false) of an argument, so each element is
    // checked before the decoder can dereference it.
    for (const auto& env : envs) requireEnvelope(env, "every envelope");
    const auto windows = windowsOf(envs.size(), starts, ends);
    const std::size_t count = threadCount(threads);
    // The lambda uses only converted C++ values. envs holds its own shared pointers, so another
    // Python thread changing the original list meanwhile does not affect the decode.
    return toPython(withoutGil([&] { return pulsewave::decodeMany(envs, *wc, windows, count); }));
}

// Takes one envelope and arrays of block bounds, where decodeManyPy takes many envelopes with
// optional windows.
std::vector<std::pair<double, Buffer>> decodeBlocksPy(const EnvPtr& env, Initialised<WaveCache> wc,
                                                      const ArrayArg<double>& starts,
                                                      const ArrayArg<double>& ends,
                                                      const std::optional<long long>& threads) {
    requireEnvelope(env);
    // The bounds are taken from the arrays before withoutGil, and the lambda refers to these
    // locals rather than to the array arguments. The names passed along are those of the Python
    // parameters.
    auto blockStarts = copyArray(starts, "starts");
    auto blockEnds = copyArray(ends, "ends");
    const std::size_t count = threadCount(threads);
    return toPython(withoutGil(
        [&] { return pulsewave::decodeBlocks(env, *wc, blockStarts, blockEnds, count); }));
}
}  // namespace

// Both docstrings are documented texts kept verbatim, the unclosed "(i.e. ..." and the second
// one's missing full stop included.
void register_decode(py::module_& m) {
    m.def(
        "decode_envelope",
        [](const EnvPtr& env, Initialised<WaveCache> wc) {
            requireEnvelope(env);
            return toPython(withoutGil([&] { return decodeSamples(env, *wc); }));
        },
        py::arg("env").none(false), py::arg("wc").none(false),
        "Decodes the envelope and returns the time and wave data.\nVectorBuffer is used to support "
        "numpy array access. (i.e. np.array(vec_buffer, copy=False).\nStart and end are extracted "
        "from env.start() and env.end().");
    // Second overload of the same name, chosen by the number of arguments. Giving start without
    // end matches neither overload, so pybind11 raises TypeError.
    m.def(
        "decode_envelope",
        [](const EnvPtr& env, Initialised<WaveCache> wc, double start, double end) {
            requireEnvelope(env);
            return toPython(withoutGil([&] { return decodeSamples(env, *wc, start, end); }));
        },
        py::arg("env").none(false), py::arg("wc").none(false), py::arg("start"), py::arg("end"),
        "Decodes the envelope and returns the time and wave data.\nVectorBuffer is used to support "
        "numpy array access. (i.e. np.array(vec_buffer, copy=False)");
    // The None defaults arrive as empty optionals, which windowsOf and threadCount read as not
    // given.
    m.def("decode_many", &decodeManyPy, py::arg("envelopes"), py::arg("wc").none(false),
          py::arg("starts") = py::none(), py::arg("ends") = py::none(),
          py::arg("threads") = py::none(),
          "Decodes each envelope (in the window starts[i], ends[i] when given) through the one "
          "cache wc on a pool of threads (default: one per core). Returns what decode_envelope "
          "on each in turn returns, and raises the first failing envelope's error.");
    // Unlike in decode_many, starts and ends have no default here, because they define the blocks.
    m.def("decode_blocks", &decodeBlocksPy, py::arg("env").none(false), py::arg("wc").none(false),
          py::arg("starts"), py::arg("ends"), py::arg("threads") = py::none(),
          "Decodes the blocks of split(env, starts, ends) in parallel, as decode_many does.");
}

}  // namespace pulsewave
