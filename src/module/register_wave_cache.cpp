/*
 * Binds WaveCache to Python with its constructor, read access to the resolution, a printable form
 * and an adjustable sampling budget. Accessors take the cache through the Initialised wrapper
 * rather than as a plain reference.
 */
#include "module/bindings.hpp"

#include "module/Initialised.hpp"
#include "module/pickle.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

void register_wave_cache(py::module_& m) {
    py::class_<WaveCache> cls(m, "WaveCache");
    // resolution is a method and needs parentheses, while sampling_budget is a property. At 128
    // per node, the default budget of 2**29 is used up by 2**22 = 4194304 node visits alone.
    cls.def(py::init<double>(), py::arg("resolution"))
        .def(
            "resolution", [](Initialised<WaveCache> wc) { return wc->resolution; },
            "Get the resolution of the cache.")
        .def("__repr__", [](Initialised<WaveCache> wc) { return wc->repr(); })
        .def_property(
            "sampling_budget", [](Initialised<WaveCache> wc) { return wc->samplingBudget; },
            [](Initialised<WaveCache> wc, std::uint64_t budget) { wc->samplingBudget = budget; },
            "Largest work a decode_envelope through this cache may take: the samples computed, "
            "scaled or added along all paths of the envelope's graph (a shared sub-envelope "
            "counts once per path), 128 per node visited. A larger decode raises ValueError "
            "before sampling anything. Default 2**29.");
    addReduce(cls);
    cls.doc() =
        "Cache for waveforms. The same envelope might yield both real and complex wave data which "
        "will be cached separately.";
}

}  // namespace pulsewave
