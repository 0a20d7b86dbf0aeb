/*
 * Binds the route from envelopes or raw samples to int16 words for a waveform generator. Python
 * describes the target with AwgFormat, IQCorrection and the predistortion filters, then passes
 * them to export, quantize, predistort or waveform_table. Array and state arguments are copied
 * into native containers where the native code has to keep or alter them, and results go back as
 * NumPy arrays that take over the native vectors. Filter state travels in both directions, so a
 * long waveform can be processed block by block.
 */
#include "module/bindings.hpp"

#include "instrument/AwgFormat.hpp"
#include "instrument/ExpCorrection.hpp"
#include "instrument/Exporter.hpp"
#include "instrument/FilterChain.hpp"
#include "instrument/FirCorrection.hpp"
#include "instrument/HighPassCorrection.hpp"
#include "instrument/IQCorrection.hpp"
#include "instrument/Quantiser.hpp"
#include "instrument/WaveformTable.hpp"
#include "module/ArrayArgs.hpp"
#include "module/NativeCall.hpp"
#include "sampling/WaveCache.hpp"

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace pulsewave {

namespace {

using MarkerTuple = std::tuple<double, double, int>;
using StateArg = std::optional<std::vector<ArrayArg<double>>>;

// Overflow report of an export, and the filters' state after its last sample.
struct ExportInfo {
    std::uint64_t clipped = 0;
    double scale = 1.0;
    // Stays empty in the reports of quantize and waveform_table, which return no filter state.
    FilterChain::State state;
};

// A NumPy array over the vector's own memory: the capsule owns the vector from here on.
template <class T>
py::array_t<T> toNumpy(std::vector<T>&& values) {
    // The unique_ptr keeps ownership until the capsule exists, so the vector is still freed if
    // creating the capsule throws.
    auto owner = std::make_unique<std::vector<T>>(std::move(values));
    const auto n = static_cast<py::ssize_t>(owner->size());
    T* data = owner->data();
    py::capsule base(owner.get(), [](void* p) {
        std::unique_ptr<std::vector<T>>(static_cast<std::vector<T>*>(p));
    });
    // Ownership passes at this point. Releasing earlier would leak the vector if the capsule
    // failed, and not releasing at all would free it twice.
    owner.release();
    // Passing base makes the array refer to data and not copy it; the array holds a reference to
    // the capsule, so the vector lives as long as the array or a view of it does. The stride is in
    // bytes: 2 for int16 words, 8 for doubles.
    return py::array_t<T>({n}, {static_cast<py::ssize_t>(sizeof(T))}, data, base);
}

// Consumes the state: each entry's memory moves into its own array. A caller that needs to keep
// its state must pass a copy, as the state property of ExportInfo does.
py::list stateToPython(FilterChain::State&& state) {
    py::list out;
    for (auto& s : state) out.append(toNumpy(std::move(s)));
    return out;
}

// Keeps None apart from an empty list: None gives nullopt, meaning that no state was given, while
// an empty list gives a state with no entries.
std::optional<FilterChain::State> stateFromPython(const StateArg& state) {
    if (!state) return std::nullopt;
    FilterChain::State out;
    for (const auto& a : *state) out.push_back(copyArray(a, "state entry"));
    return out;
}

// Copies the pointers into the element type that the native side takes. The filter objects
// themselves stay shared with Python.
std::vector<PredistortionPtr> constFilters(const std::vector<std::shared_ptr<Predistortion>>& f) {
    return {f.begin(), f.end()};
}

py::tuple exportToPython(const EnvPtr& env, WaveCache& wc, const AwgFormat& fmt,
                         std::optional<double> start, std::optional<double> end,
                         const std::vector<MarkerTuple>& markers,
                         const std::shared_ptr<IQCorrection>& iq,
                         const std::vector<std::shared_ptr<Predistortion>>& filters,
                         const StateArg& state) {
    requireEnvelope(env);
    // A half-open request is refused here, so testing start alone is enough further down to
    // dereference both. With start=1.0 and end=None the message says "got only start".
    if (start.has_value() != end.has_value())
        throw py::value_error("export needs both start and end, or neither; got only " +
                              std::string(start ? "start" : "end") + ".");
    ExportOptions options;
    if (start) options.window = std::make_pair(*start, *end);
    for (const auto& [s, e, bit] : markers) options.markers.push_back({s, e, bit});
    // None from Python arrives as a null pointer and is passed on as such.
    options.iq = iq;
    options.filters = constFilters(filters);
    options.state = stateFromPython(state);
    // Everything read from Python objects, the state arrays included, is already in options by
    // now, since no Python object may be touched while the GIL is released.
    ExportResult r = withoutGil([&] { return exportEnvelope(env, wc, fmt, options); });
    // The state and then the words are moved out of r, so r must not be used for either
    // afterwards.
    ExportInfo info{r.report.clipped, r.report.scale, std::move(r.state)};
    return py::make_tuple(r.t0, toNumpy(std::move(r.words)), std::move(info));
}

// Codes of samples already in hand: float32/float64 as real, complex64/complex128 as
// interleaved I, Q. Read without a copy when the array is contiguous of that type.
template <class T>
py::tuple quantizeValues(const py::array& values, const AwgFormat& fmt, int channels) {
    // This array must stay in scope until run has finished, because run reads through its data
    // pointer and, after a conversion, nothing else keeps that memory alive.
    auto a = py::array_t < T, py::array::c_style | py::array::forcecast > ::ensure(values);
    if (!a) throw py::error_already_set();
    // Counts values, not samples: three complex samples arrive here as six parts with channels =
    // 2, and give six words.
    const auto count = static_cast<std::size_t>(a.shape(0));
    // Every word is written: no zero-fill of the fresh array.
    py::array_t<std::int16_t> words(static_cast<py::ssize_t>(count));
    // Writes straight into the NumPy array through mutable_data, so the words need no further
    // copy.
    const QuantiseReport rep =
        Quantiser(fmt).run(a.data(), count, channels, SampleClock{}, words.mutable_data());
    return py::make_tuple(std::move(words), ExportInfo{rep.clipped, rep.scale, {}});
}

template <class C>
py::tuple quantizeComplex(const py::array& samples, const AwgFormat& fmt) {
    // Forces a contiguous array of exactly C. NumPy can only view an array under a smaller item
    // size when its last axis is contiguous, so a strided input such as x[::2] has to be packed
    // first.
    auto c = py::array_t < C, py::array::c_style | py::array::forcecast > ::ensure(samples);
    if (!c) throw py::error_already_set();
    using Part = typename C::value_type;
    // Viewing complex entries as their part type doubles the length and leaves the parts in memory
    // order: [1+2j, 3+4j] becomes [1, 2, 3, 4], which is I, Q, I, Q. The view shares the memory of
    // c and keeps it alive.
    return quantizeValues<Part>(c.attr("view")(py::dtype::of<Part>()), fmt, 2);
}

// Picks the precision from the dtype, so that single-precision input is quantised as it is and not
// widened first.
py::tuple quantize(const py::object& given, const AwgFormat& fmt) {
    const py::array samples = py::array::ensure(given);
    if (!samples) throw py::error_already_set();
    // Must precede the dispatch: the functions below read only shape(0), which would miscount an
    // array with more axes and does not exist for a scalar.
    if (samples.ndim() != 1)
        throw py::value_error("samples must be a one-dimensional array, not ndim = " +
                              std::to_string(samples.ndim()));
    const py::dtype dt = samples.dtype();
    // An item size of 8 bytes is complex64, two 4-byte floats. Other complex types, complex128 at
    // 16 bytes among them, go through double precision.
    if (dt.kind() == 'c')
        return dt.itemsize() == 8 ? quantizeComplex<std::complex<float>>(samples, fmt)
                                  : quantizeComplex<std::complex<double>>(samples, fmt);
    if (dt.kind() == 'f' && dt.itemsize() == 4) return quantizeValues<float>(samples, fmt, 1);
    // Takes float64 and whatever has no branch of its own: integers and float16, for example, are
    // converted to double here.
    return quantizeValues<double>(samples, fmt, 1);
}

py::tuple predistort(const ArrayArg<double>& samples, double resolution,
                     const std::vector<std::shared_ptr<Predistortion>>& filters,
                     const StateArg& state) {
    // The filters work in place on this copy, so the caller's array is left as it was, and the
    // same vector later becomes the returned array.
    std::vector<double> x = copyArray(samples, "samples");
    FilterChain chain(constFilters(filters), resolution);
    // The state has to be set before run, as it describes the samples that came before this block.
    // Without one, the chain keeps the state it was constructed with.
    if (auto s = stateFromPython(state)) chain.setState(*s);
    chain.run(x.data(), x.size());
    // The state is read after run, so it stands at the end of this block. Passing it to the call
    // for the next block continues the filtering across the boundary.
    return py::make_tuple(toNumpy(std::move(x)), stateToPython(chain.state()));
}

py::tuple waveformTable(const std::vector<EnvPtr>& envelopes, WaveCache& wc, const AwgFormat& fmt,
                        const std::shared_ptr<IQCorrection>& iq) {
    // Entries of the list can be None even when the list itself is valid, so each is checked
    // before the GIL is released.
    for (const EnvPtr& env : envelopes) requireEnvelope(env, "every entry of envelopes");
    WaveformTable t = withoutGil([&] { return buildWaveformTable(envelopes, wc, fmt, iq); });
    py::list waveforms;
    for (auto& w : t.waveforms) waveforms.append(toNumpy(std::move(w)));
    // waveforms can be shorter than index and t0, which have one entry per envelope: if three
    // envelopes yield two distinct waveforms, the list holds two arrays and the others three
    // entries each. The scale is fixed at 1.0 in this report.
    return py::make_tuple(waveforms, toNumpy(std::move(t.index)), toNumpy(std::move(t.t0)),
                          ExportInfo{t.clipped, 1.0, {}});
}

void registerFormat(py::module_& m) {
    py::class_<AwgFormat, std::shared_ptr<AwgFormat>> cls(m, "AwgFormat");
    cls.def(py::init([](std::int64_t granularity, std::int64_t minSamples, int bits,
                        double fullScale, const std::string& overflow, int markerBits,
                        bool alignStart) {
                // The overflow policy is a string in Python and an enum natively; parseOverflow
                // and overflowName translate at this boundary. The arguments keep the order of the
                // constructor, which the unpickling code below relies on as well.
                return std::make_shared<AwgFormat>(granularity, minSamples, bits, fullScale,
                                                   AwgFormat::parseOverflow(overflow), markerBits,
                                                   alignStart);
            }),
            py::kw_only(), py::arg("granularity") = 1, py::arg("min_samples") = 0,
            py::arg("bits") = 16, py::arg("full_scale") = 1.0, py::arg("overflow") = "raise",
            py::arg("marker_bits") = 0, py::arg("align_start") = false)
        .def_property_readonly("granularity", &AwgFormat::granularity)
        .def_property_readonly("min_samples", &AwgFormat::minSamples)
        .def_property_readonly("bits", &AwgFormat::bits)
        .def_property_readonly("full_scale", &AwgFormat::fullScale)
        .def_property_readonly(
            "overflow", [](const AwgFormat& f) { return AwgFormat::overflowName(f.overflow()); })
        .def_property_readonly("marker_bits", &AwgFormat::markerBits)
        .def_property_readonly("align_start", &AwgFormat::alignStart)
        .def_property_readonly("max_code", &AwgFormat::maxCode)
        .def("__repr__", &AwgFormat::repr)
        .def(py::pickle(
            [](const AwgFormat& f) {
                // The position of each value is the pickle format: the loader reads by index, so a
                // change in order or type must be made in both lambdas and makes existing pickles
                // unreadable or wrong. The policy is stored by name, which keeps pickles
                // independent of the enum's numbering.
                return py::make_tuple(f.granularity(), f.minSamples(), f.bits(), f.fullScale(),
                                      AwgFormat::overflowName(f.overflow()), f.markerBits(),
                                      f.alignStart());
            },
            [](const py::tuple& t) {
                // Rebuilds through the ordinary constructor, so an unpickled format passes through
                // the same code as one made from Python.
                return std::make_shared<AwgFormat>(
                    t[0].cast<std::int64_t>(), t[1].cast<std::int64_t>(), t[2].cast<int>(),
                    t[3].cast<double>(), AwgFormat::parseOverflow(t[4].cast<std::string>()),
                    t[5].cast<int>(), t[6].cast<bool>());
            }));
    cls.doc() =
        "Sample layout of an arbitrary-waveform generator: window granularity and minimum "
        "length, DAC bits and full scale, overflow policy ('raise', 'clip' or 'scale'), marker "
        "bits above the code, and whether the window start is aligned to the granularity.";
}

void registerIQ(py::module_& m) {
    py::class_<IQCorrection, std::shared_ptr<IQCorrection>> cls(m, "IQCorrection");
    cls.def(py::init<double, double, double, double>(), py::arg("gain") = 1.0,
            py::arg("phase") = 0.0, py::arg("offset_i") = 0.0, py::arg("offset_q") = 0.0)
        .def_property_readonly("gain", &IQCorrection::gain)
        .def_property_readonly("phase", &IQCorrection::phase)
        .def_property_readonly("offset_i", &IQCorrection::offsetI)
        .def_property_readonly("offset_q", &IQCorrection::offsetQ)
        .def("__repr__", &IQCorrection::repr)
        .def(py::pickle(
            [](const IQCorrection& c) {
                return py::make_tuple(c.gain(), c.phase(), c.offsetI(), c.offsetQ());
            },
            [](const py::tuple& t) {
                // Reads gain, phase, offset_i and offset_q by position, matching the tuple written
                // above.
                return std::make_shared<IQCorrection>(t[0].cast<double>(), t[1].cast<double>(),
                                                      t[2].cast<double>(), t[3].cast<double>());
            }));
    cls.doc() =
        "IQ-mixer correction applied to complex samples before quantisation: "
        "I' = I - gain*sin(phase)*Q + offset_i, Q' = gain*cos(phase)*Q + offset_q.";
}

void registerFilters(py::module_& m) {
    // Has no constructor in Python, so instances come from the derived classes. It must be
    // registered before them, and they use shared_ptr holders too because pybind11 requires the
    // same kind of holder along a hierarchy.
    py::class_<Predistortion, std::shared_ptr<Predistortion>> base(m, "Predistortion");
    base.def(
            "coefficients",
            [](const Predistortion& f, double resolution) {
                // The coefficients depend on the grid step and are computed on each call; the
                // local result is then given away to the two arrays.
                FilterCoefficients c = f.coefficients(resolution);
                return py::make_tuple(toNumpy(std::move(c.b)), toNumpy(std::move(c.a)));
            },
            py::arg("resolution"),
            "The filter's (b, a) at this grid step, as scipy.signal.lfilter takes them.")
        .def("__repr__", &Predistortion::repr);
    base.doc() = "A pre-distortion filter for real samples.";

    py::class_<ExpCorrection, Predistortion, std::shared_ptr<ExpCorrection>>(m, "ExpCorrection")
        .def(py::init<double, double>(), py::arg("amplitude"), py::arg("tau"),
             "Corrects a step response that overshoots as 1 + amplitude*exp(-t/tau).")
        .def_property_readonly("amplitude", &ExpCorrection::amplitude)
        .def_property_readonly("tau", &ExpCorrection::tau)
        .def(py::pickle(
            [](const ExpCorrection& f) { return py::make_tuple(f.amplitude(), f.tau()); },
            [](const py::tuple& t) {
                return std::make_shared<ExpCorrection>(t[0].cast<double>(), t[1].cast<double>());
            }));

    py::class_<HighPassCorrection, Predistortion, std::shared_ptr<HighPassCorrection>>(
        m, "HighPassCorrection")
        .def(py::init<double, double>(), py::arg("tau"), py::arg("horizon"),
             "Corrects a high-pass (bias-tee) line of time constant tau; the corrected step "
             "response decays with time constant horizon instead.")
        .def_property_readonly("tau", &HighPassCorrection::tau)
        .def_property_readonly("horizon", &HighPassCorrection::horizon)
        .def(py::pickle(
            [](const HighPassCorrection& f) { return py::make_tuple(f.tau(), f.horizon()); },
            [](const py::tuple& t) {
                return std::make_shared<HighPassCorrection>(t[0].cast<double>(),
                                                            t[1].cast<double>());
            }));

    py::class_<FirCorrection, Predistortion, std::shared_ptr<FirCorrection>>(m, "FirCorrection")
        .def(py::init([](const ArrayArg<double>& taps) {
                 return std::make_shared<FirCorrection>(copyArray(taps, "taps"));
             }),
             py::arg("taps"), "FIR filter y[n] = sum_k taps[k] * x[n-k].")
        .def_property_readonly(
            "taps", [](const FirCorrection& f) { return toNumpy(std::vector<double>(f.taps())); })
        .def(py::pickle(
            [](const FirCorrection& f) {
                // Copies the taps on purpose: toNumpy takes over the vector it gets, and the
                // filter must keep its own.
                return py::make_tuple(toNumpy(std::vector<double>(f.taps())));
            },
            [](const py::tuple& t) {
                // The taps were pickled as a NumPy array, so they come back through the same array
                // conversion and copy that the constructor uses.
                return std::make_shared<FirCorrection>(
                    copyArray(t[0].cast<ArrayArg<double>>(), "taps"));
            }));
}

void registerExportInfo(py::module_& m) {
    // Offers no constructor either: Python code receives these reports from the functions below or
    // from a pickle.
    py::class_<ExportInfo>(m, "ExportInfo")
        .def_readonly("clipped", &ExportInfo::clipped,
                      "Values saturated at full scale (overflow='clip').")
        .def_readonly("scale", &ExportInfo::scale,
                      "Factor the waveform was scaled by (overflow='scale'); 1.0 otherwise.")
        .def_property_readonly(
            "state", [](const ExportInfo& i) { return stateToPython(FilterChain::State(i.state)); },
            "The filters' state after the last sample: pass it on to the next block.")
        .def("__repr__",
             [](const ExportInfo& i) {
                 // The scale goes through Python's own float repr, which gives the shortest text
                 // that reads back exactly: 0.1 prints as 0.1, where std::to_string would give
                 // 0.100000.
                 return "ExportInfo(clipped=" + std::to_string(i.clipped) +
                        ", scale=" + py::repr(py::float_(i.scale)).cast<std::string>() + ")";
             })
        .def(py::pickle(
            [](const ExportInfo& i) { return py::make_tuple(i.clipped, i.scale, i.state); },
            [](const py::tuple& t) {
                return ExportInfo{t[0].cast<std::uint64_t>(), t[1].cast<double>(),
                                  t[2].cast<FilterChain::State>()};
            }));
}

}  // namespace

void register_instrument(py::module_& m) {
    // The classes come before the functions because pybind11 writes argument types into each
    // signature at definition time, and shows a raw C++ name for a class not yet registered.
    registerFormat(m);
    registerIQ(m);
    registerFilters(m);
    registerExportInfo(m);
    // Everything after end is keyword-only. The empty defaults become Python lists once, at
    // definition, and each call converts them into fresh vectors, so calls cannot affect one
    // another through them.
    m.def("export", &exportToPython, py::arg("env").none(false), py::arg("wc").none(false),
          py::arg("fmt").none(false), py::arg("start") = py::none(), py::arg("end") = py::none(),
          py::kw_only(), py::arg("markers") = std::vector<MarkerTuple>(),
          py::arg("iq") = py::none(),
          py::arg("filters") = std::vector<std::shared_ptr<Predistortion>>(),
          py::arg("state") = py::none(),
          "Exports the envelope as int16 words for an arbitrary-waveform generator.\n"
          "Returns (t0, words, info): t0 the time of sample 0, words one per sample (real) or "
          "interleaved I, Q (complex), info the overflow report and the filters' state.");
    m.def("quantize", &quantize, py::arg("samples"), py::arg("fmt").none(false),
          "Converts samples to DAC codes of the format. Returns (words, info).");
    m.def("predistort", &predistort, py::arg("samples"), py::arg("resolution"), py::arg("filters"),
          py::arg("state") = py::none(),
          "Filters real samples through the filters in order. Returns (filtered, state); pass "
          "state to the next block to continue without a cut.");
    m.def("waveform_table", &waveformTable, py::arg("envelopes"), py::arg("wc").none(false),
          py::arg("fmt").none(false), py::arg("iq") = py::none(),
          "Exports every envelope and returns (waveforms, index, t0, info): each distinct "
          "waveform once, and per envelope the index of its waveform and its start time.");
}

}  // namespace pulsewave
