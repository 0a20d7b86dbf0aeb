#include "module/bindings.hpp"

#include "module/Initialised.hpp"
#include "module/pickle.hpp"
#include "sampling/WaveCache.hpp"

namespace pulsewave {

void register_wave_cache(py::module_& m) {
    py::class_<WaveCache> cls(m, "WaveCache");
    cls.def(py::init<double>(), py::arg("resolution"))
        .def(
            "resolution", [](Initialised<WaveCache> wc) { return wc->resolution; },
            "Get the resolution of the cache.")
        .def("__repr__", [](Initialised<WaveCache> wc) { return wc->repr(); });
    addReduce(cls);
    cls.doc() =
        "Cache for waveforms. The same envelope might yield both real and complex wave data which "
        "will be cached separately.";
}

}  // namespace pulsewave
