#include "module/bindings.hpp"

#include "decode/Decoder.hpp"
#include "module/Initialised.hpp"
#include "sampling/VectorBuffer.hpp"
#include "sampling/WaveCache.hpp"

#include <utility>
#include <variant>

namespace pulsewave {

namespace {
using Buffer = std::variant<std::shared_ptr<VectorBuffer<float>>,
                            std::shared_ptr<VectorBuffer<std::complex<float>>>>;

std::pair<double, Buffer> toPython(DecodedSamples&& d) {
    if (d.isComplex) {
        auto& v = std::get<std::shared_ptr<std::vector<std::complex<float>>>>(d.samples);
        return {d.t0, std::make_shared<VectorBuffer<std::complex<float>>>(std::move(v))};
    }
    auto& v = std::get<std::shared_ptr<std::vector<float>>>(d.samples);
    return {d.t0, std::make_shared<VectorBuffer<float>>(std::move(v))};
}
}  // namespace

// Both docstrings are documented texts kept verbatim, the unclosed "(i.e. ..." and the second
// one's missing full stop included.
void register_decode(py::module_& m) {
    m.def(
        "decode_envelope",
        [](const EnvPtr& env, Initialised<WaveCache> wc) {
            return toPython(decodeSamples(requireEnvelope(env), *wc));
        },
        py::arg("env").none(false), py::arg("wc").none(false),
        "Decodes the envelope and returns the time and wave data.\nVectorBuffer is used to support "
        "numpy array access. (i.e. np.array(vec_buffer, copy=False).\nStart and end are extracted "
        "from env.start() and env.end().");
    m.def(
        "decode_envelope",
        [](const EnvPtr& env, Initialised<WaveCache> wc, double start, double end) {
            return toPython(decodeSamples(requireEnvelope(env), *wc, start, end));
        },
        py::arg("env").none(false), py::arg("wc").none(false), py::arg("start"), py::arg("end"),
        "Decodes the envelope and returns the time and wave data.\nVectorBuffer is used to support "
        "numpy array access. (i.e. np.array(vec_buffer, copy=False)");
}

}  // namespace pulsewave
