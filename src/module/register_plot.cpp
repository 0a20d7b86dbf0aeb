/*
 * Adds a plot function, written in Python, to the module. It decodes an envelope and rebuilds the
 * time axis from the start time and the cache's resolution: t0 = 10 with a step of 0.5 puts three
 * samples at 10, 10.5 and 11.
 */
#include "module/bindings.hpp"

#include <pybind11/eval.h>

namespace pulsewave {

namespace {

// Written in Python: it only drives Matplotlib, which stays an optional dependency.
constexpr const char* kPlotSource = R"PY(
def plot(env, wc, start=None, end=None, ax=None):
    """Decodes env on the grid of wc and draws it against time: the samples of a real
    envelope, or I, Q and |z| of a complex one. start and end (both or neither) give the
    window as for decode_envelope. Draws on ax, or on a new figure; returns the axes."""
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError(
            "pulsewave.plot needs Matplotlib: install it with 'pip install matplotlib'"
        ) from e
    import numpy as np

    if (start is None) != (end is None):
        raise TypeError("plot: give both start and end, or neither")
    if start is None:
        t0, buf = decode_envelope(env, wc)
    else:
        t0, buf = decode_envelope(env, wc, start, end)
    y = np.asarray(buf)
    t = t0 + wc.resolution() * np.arange(y.size)
    if ax is None:
        ax = plt.figure().add_subplot()
    if np.iscomplexobj(y):
        ax.plot(t, y.real, label="I")
        ax.plot(t, y.imag, label="Q")
        ax.plot(t, np.abs(y), label="|z|", color="0.3", linewidth=0.8)
        ax.legend()
    else:
        ax.plot(t, y, label=repr(env))
    ax.set_xlabel("time")
    ax.set_ylabel("amplitude")
    return ax
)PY";

}  // namespace

// Running the source in the module's own dictionary makes plot a module attribute and gives it the
// module's globals. It finds decode_envelope there when called, so that binding must exist by the
// first call, not yet at this line.
void register_plot(py::module_& m) { py::exec(kPlotSource, m.attr("__dict__")); }

}  // namespace pulsewave
