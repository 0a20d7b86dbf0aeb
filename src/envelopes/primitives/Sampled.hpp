#pragma once

#include <complex>
#include <memory>
#include <vector>

#include "envelopes/base/Differentiable.hpp"
#include "envelopes/base/Envelope.hpp"
#include "kernels/Resample.hpp"

namespace pulsewave {

// A sample array with its own step dt: sample k stands for the time start + k*dt, and the
// extent is [start, start + n*dt), as a Rect of n steps. On a grid of step dt with the start
// on it, the samples come back exactly; elsewhere they are resampled (Resampler).
class Sampled : public Defined<Sampled, Envelope>, public Differentiable {
public:
    static constexpr NodeInfo kInfo{EnvType::Sampled, "Sampled"};
    // The samples follow their count: float32 for dtype 0, complex64 for dtype 1.
    struct Record {
        double start;
        double dt;
        std::uint8_t interpolation;
        std::uint8_t dtype;
        std::uint64_t count;
        std::vector<float> real;
        std::vector<std::complex<float>> complex;
        template <class Archive>
        void fields(Archive& ar) {
            ar(start, "Sampled start")(dt, "Sampled dt")(interpolation, "Sampled interpolation")(
                dtype, "Sampled dtype")(count, "Sampled sample count");
            if (dtype == 0) ar.array(real, count, "Sampled array");
            if (dtype == 1) ar.array(complex, count, "Sampled array");
        }
    };

    // Throw std::invalid_argument for a start or dt that is not finite, dt <= 0, an empty
    // array or a sample that is not finite.
    Sampled(double start, std::vector<float> samples, double dt, Interpolation kind);
    Sampled(double start, std::vector<std::complex<float>> samples, double dt, Interpolation kind);
    // From bytes: refuses an unknown interpolation or dtype code (std::runtime_error).
    static EnvPtr make(const Record& r);
    Record record() const;

    TimeFuncResult<float> realTimeFunc(WaveCache& wc, double shift) const override;
    TimeFuncResult<std::complex<float>> complexTimeFunc(WaveCache& wc, double shift) const override;
    bool plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const override;
    bool plainComplexRun(WaveCache& wc, double shift,
                         PlainRun<std::complex<float>>& run) const override;
    // On its own grid its runs are its samples, not a cached shape.
    bool plainRunsCached() const override { return false; }
    // Its runs are its own, not a cached shape's.
    const Envelope* shiftedPrimitive(double&) const override { return nullptr; }
    std::shared_ptr<Samples<float>> realShape(double offset, std::uint64_t count,
                                              double resolution) const override;
    std::shared_ptr<Samples<std::complex<float>>> complexShape(double offset, std::uint64_t count,
                                                               double resolution) const override;
    std::vector<double> derivativeShape(double offset, std::uint64_t count,
                                        double resolution) const override;

    // Number of samples given.
    std::size_t size() const { return count; }

    double dt;
    Interpolation interpolation;
    std::size_t count;
    // The samples followed by two zeros (a primitive's n + 2), never written after
    // construction; only the one of the array's kind is set.
    std::shared_ptr<Samples<float>> realSamples;
    std::shared_ptr<Samples<std::complex<float>>> complexSamples;

private:
    // The grid time of sample 0 when the grid is the array's own and the start lies on it.
    bool onOwnGrid(WaveCache& wc, double shift, double& gridTime) const;
    template <class T, class S>
    std::shared_ptr<Samples<T>> resample(const Samples<S>& src, double offset, std::uint64_t n,
                                         double resolution) const;
};

}  // namespace pulsewave
