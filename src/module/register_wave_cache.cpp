#include "module/bindings.hpp"

#include "sampling/WaveCache.hpp"

namespace pulsewave {

void register_wave_cache(py::module_& m) {
    py::class_<WaveCache> cls(m, "WaveCache");
    cls.def(py::init<double>(), py::arg("resolution"))
        .def(
            "resolution", [](const WaveCache& wc) { return wc.resolution; },
            "Get the resolution of the cache.")
        .def("__repr__", &WaveCache::repr)
        .def_readwrite("sampling_budget", &WaveCache::samplingBudget,
                       "Largest work a decode_envelope through this cache may take: the samples "
                       "computed, scaled or added along all paths of the envelope's graph (a "
                       "shared sub-envelope counts once per path), 128 per node visited. A "
                       "larger decode raises ValueError before sampling anything. Default "
                       "2**29.");
    cls.doc() =
        "Cache for waveforms. The same envelope might yield both real and complex wave data which "
        "will be cached separately.";
}

}  // namespace pulsewave
