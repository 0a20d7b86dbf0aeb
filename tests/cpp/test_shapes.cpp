#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>

#include "envelopes/primitives/Flattop.hpp"
#include "envelopes/primitives/Gaussian.hpp"
#include "envelopes/primitives/GaussianDRAG.hpp"
#include "envelopes/primitives/Shape.hpp"
#include "sampling/ShapeRoom.hpp"

using namespace pulsewave;

namespace {

// Unlike ==, this tells 0.0f from -0.0f and accepts two NaNs with the same bits.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Grid {
    double w, res, offset;
    std::uint64_t count;
};

// Widths, steps and sub-step offsets as the cache hands them to a shape.
std::vector<Grid> grids() {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Grid> out;
    for (int k = 0; k < 300; ++k) {
        // Widths spread evenly in the exponent from 0.001 to 1000, so small scales are drawn as
        // often as large ones.
        const double w = std::pow(10.0, -3.0 + 6.0 * unit(rng));
        // The step is about 0.0003 to 0.32 widths, which puts n below between 19 and 18974.
        const double res = w * std::pow(10.0, -3.5 + 3.0 * unit(rng));
        const double offset = (unit(rng) * 2.0 - 1.0) * res;
        const double n = std::floor(6.0 * w / res + 0.5);
        if (n > 20000) continue;
        // Two samples more than the rounded length of six widths: w = 10 and res = 1 give n = 60
        // and count = 62.
        out.push_back({w, res, offset, static_cast<std::uint64_t>(n) + 2});
    }
    return out;
}

}  // namespace

// The shapes step the exponential by a recurrence where that is safe; every sample must still
// be bit-identical to the formula evaluated with std::exp.
TEST(Shapes, GaussianEqualsTheDirectFormulaBitForBit) {
    auto cases = grids();
    // Short pulses at every sub-step offset: an off-grid train computes one of these per pulse.
    for (int k = 0; k < 64; ++k) cases.push_back({10.0, 1.0, k / 64.0 - 0.5, 62});
    // Around the shortest run that takes the recurrence.
    for (std::uint64_t count = 1; count <= 40; ++count) cases.push_back({3.0, 0.5, 0.3, count});
    for (const Grid& g : cases) {
        const Gaussian env(0.0, g.w, 1.0f);
        const auto shape = env.realShape(g.offset, g.count, g.res);
        const auto complexShape = env.complexShape(g.offset, g.count, g.res);
        // The peak lies three widths after the start, moved by offset. With w = 10, res = 1 and
        // offset = -0.5 it is at 29.5, so samples 29 and 30 get x = -0.5 and 0.5.
        const double c = 3 * g.w + g.offset;
        const double denom = (env.sigma + env.sigma) * env.sigma;
        for (std::uint64_t i = 0; i < g.count; ++i) {
            const double x = static_cast<double>(i) * g.res - c;
            // The exponential is taken in double and rounded to float once, at the end.
            const float expected = static_cast<float>(std::exp(-(x * x) / denom));
            ASSERT_TRUE(sameBits((*shape)[i], expected))
                << "w=" << g.w << " res=" << g.res << " offset=" << g.offset << " i=" << i;
            ASSERT_TRUE(sameBits((*complexShape)[i].real(), expected)) << "complex, i=" << i;
            // The imaginary part must be positive zero; -0.0f would fail here.
            ASSERT_TRUE(sameBits((*complexShape)[i].imag(), 0.0f)) << "complex, i=" << i;
        }
    }
}

// A cache makes a shape in room of its chunks, which may hold anything: the real Gaussian's
// samples are not zeroed there before its kernel writes them, so every one must be written,
// and a complex shape's imaginary parts are still zeros.
template <class T, class Make>
std::shared_ptr<Samples<T>> makeInUsedRoom(std::uint64_t count, Make make) {
    const std::size_t bytes = ShapeRoom<T>::bytesFor(count);
    auto memory =
        std::make_shared<std::vector<std::max_align_t>>(bytes / sizeof(std::max_align_t) + 1);
    std::memset(memory->data(), 0xff, bytes);  // NaNs, were any sample left as it was
    // The chunk's owner, which the shape shares, keeps the memory for as long as it lives.
    const std::shared_ptr<SampleRoom> chunk(memory, reinterpret_cast<SampleRoom*>(memory->data()));
    ShapeRoom<T> room(&chunk, memory->data(), bytes, count);
    std::shared_ptr<Samples<T>> shape;
    {
        const typename ShapeRoom<T>::Offer offer(&room);
        shape = make();
    }
    EXPECT_TRUE(room.holds(shape.get()));
    return shape;
}

template <class T>
void expectGaussianInUsedRoom(std::uint64_t count) {
    const Gaussian env(0.0, 10.0, 1.0f);
    const auto shape = makeInUsedRoom<T>(count, [&] {
        if constexpr (std::is_same_v<T, float>)
            return env.realShape(0.37, count, 1.0);
        else
            return env.complexShape(0.37, count, 1.0);
    });
    const double denom = (env.sigma + env.sigma) * env.sigma;
    for (std::uint64_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) - (30.0 + 0.37);
        const T expected(static_cast<float>(std::exp(-(x * x) / denom)));
        ASSERT_EQ(std::memcmp(&(*shape)[i], &expected, sizeof expected), 0)
            << "count=" << count << " i=" << i;
    }
}

TEST(Shapes, GaussianMadeInUsedRoomEqualsTheFormula) {
    for (const std::uint64_t count : {1, 7, 8, 9, 60, 62, 63, 64, 65, 200}) {
        expectGaussianInUsedRoom<float>(count);
        expectGaussianInUsedRoom<std::complex<float>>(count);
    }
}

TEST(Shapes, GaussianDragEqualsTheDirectFormulaBitForBit) {
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto cases = grids();
    // A long pulse whose carrier turns thousands of times: large angles, long recurrences.
    cases.push_back({100000.0 / 6, 1.0, 0.25, 100002});
    for (const Grid& g : cases) {
        const double coef = unit(rng) * g.w;
        // Ordinary cases keep |df| * w at or below 1, so the carrier turns about six times at most
        // over the pulse. The long case makes about 1300 turns: 0.013 * 100001.
        const double df = g.count > 50000 ? 0.013 : unit(rng) / g.w;
        const GaussianDRAG env(0.0, g.w, 1.0f, coef, df, 0.3);
        const auto shape = env.complexShape(g.offset, g.count, g.res);
        const double c = 3 * g.w + g.offset;
        const double sigma2 = env.sigma * env.sigma;
        for (std::uint64_t i = 0; i < g.count; ++i) {
            const double s = static_cast<double>(i) * g.res;
            const double u = s - c;
            const double gv = std::exp(-(u * u) * 0.5 / sigma2);
            // Subtracting from 0 is not the same as negating: for a product of +0 it gives +0,
            // where a unary minus would give -0 and could flip a sign bit in the result.
            const double b = (0 - u * coef / sigma2) * gv;
            // The carrier angle counts from the first sample (s), not from the pulse centre (u).
            const double theta = (df * -6.283185307179586) * s;
            // All four factors are narrowed before the complex product, which is then formed in
            // float. Multiplying in double and narrowing afterwards could round differently.
            const float ar = static_cast<float>(gv), br = static_cast<float>(b);
            const float cr = static_cast<float>(std::cos(theta)),
                        sr = static_cast<float>(std::sin(theta));
            const float re = ar * cr - br * sr, im = br * cr + ar * sr;
            ASSERT_TRUE(sameBits((*shape)[i].real(), re) && sameBits((*shape)[i].imag(), im))
                << "w=" << g.w << " res=" << g.res << " i=" << i;
        }
    }
}

// The flat part and the far edges skip erf where it is exactly +-1; every sample must still be
// the formula evaluated with std::erf.
// Made in room that may hold anything, as the cache makes it: every sample of the edges and
// of the flat part is written, none left as the memory held it.
TEST(Shapes, FlattopMadeInUsedRoomEqualsTheFormula) {
    const Flattop env(0.0, 300.0, 2.0, 3.0, 1.0f);
    for (const std::uint64_t count : {5, 40, 331, 333}) {
        const auto shape =
            makeInUsedRoom<float>(count, [&] { return env.realShape(0.25, count, 1.0); });
        for (std::uint64_t i = 0; i < count; ++i) {
            const double s = static_cast<double>(i);
            const double right = std::erf((6.25 + 300.0 - s) * env.kRight);
            const double left = std::erf((6.25 - s) * env.kLeft);
            ASSERT_TRUE(sameBits((*shape)[i], static_cast<float>((right - left) * 0.5)))
                << "count=" << count << " i=" << i;
        }
    }
}

// A registered shape writes only its span: the samples before and after it are zeros, in a
// used room too, and its values arrive rounded, as floats or as complex numbers' real parts.
TEST(Shapes, RegisteredShapeMadeInUsedRoomIsZeroOutsideItsSpan) {
    const ShapeCallback cosine = [](const ShapeTimes& t, const std::vector<double>& p,
                                    ShapeValues out) {
        for (std::uint64_t k = 0; k < t.count; ++k) {
            const double v = std::cos(p[0] * t[k]);
            if (out.floats)
                out.floats[k] = static_cast<float>(v);
            else
                out.doubles[k] = v;
        }
    };
    ShapeRegistry::instance().add("used-room-cos", false, cosine, {});
    const Shape env("used-room-cos", 0.0, 5.0, 1.0f, {0.7});
    const std::uint64_t count = 12;  // times k - 2.5: inside [0, 5) for k = 3..7
    const auto real = makeInUsedRoom<float>(count, [&] { return env.realShape(2.5, count, 1.0); });
    const auto complex = makeInUsedRoom<std::complex<float>>(
        count, [&] { return env.complexShape(2.5, count, 1.0); });
    for (std::uint64_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) - 2.5;
        const float expected = (t >= 0.0 && t < 5.0) ? static_cast<float>(std::cos(0.7 * t)) : 0.0f;
        ASSERT_TRUE(sameBits((*real)[k], expected)) << k;
        ASSERT_TRUE(sameBits((*complex)[k].real(), expected)) << k;
        ASSERT_TRUE(sameBits((*complex)[k].imag(), 0.0f)) << k;
    }
}

// The flat part and the far edges skip erf where it is exactly +-1; every sample must still be
// the formula evaluated with std::erf.
TEST(Shapes, FlattopEqualsTheDirectFormulaBitForBit) {
    struct Case {
        double tlen, wl, wr, res, offset;
    };
    // Hand-picked extremes: a flat part much longer than its edges, unequal edges, no flat part,
    // an edge much wider than the flat part, edges far narrower than the step, and a negative flat
    // length.
    std::vector<Case> cases = {{10000.0, 10.0, 10.0, 1.0, 0.0},  {50.0, 3.0, 0.5, 0.25, 0.1},
                               {0.0, 2.0, 2.0, 0.5, -0.2},       {1.0, 40.0, 0.01, 0.5, 0.37},
                               {300.0, 1e-3, 1e-3, 0.125, 0.05}, {-20.0, 5.0, 5.0, 1.0, 0.0}};
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 200; ++k)
        cases.push_back({std::pow(10.0, 3.0 * unit(rng)) * unit(rng),
                         std::pow(10.0, 2 * unit(rng) - 1), std::pow(10.0, 2 * unit(rng) - 1), 0.5,
                         unit(rng) - 0.5});
    for (const Case& c : cases) {
        const Flattop env(0.0, c.tlen, c.wl, c.wr, 1.0f);
        const double n = std::floor(env.duration() / c.res + 0.5);
        // Written as a negation so that a NaN count is skipped along with a negative one, before
        // the cast to an unsigned type.
        if (!(n >= 0.0) || n > 30000) continue;
        const auto count = static_cast<std::uint64_t>(n) + 2;
        const auto shape = env.realShape(c.offset, count, c.res);
        // Centre of the left edge; the right one lies tlen later. For the second case these are 3
        // * 3 + 0.1 = 9.1 and 59.1.
        const double first = c.wl * 3 + c.offset;
        for (std::uint64_t i = 0; i < count; ++i) {
            const double s = static_cast<double>(i) * c.res;
            const double right = std::erf((first + c.tlen - s) * env.kRight);
            const double left = std::erf((first - s) * env.kLeft);
            // With positive edge factors, right is near 1 and left near -1 on a long flat part,
            // which gives 1. Far outside the pulse both have the same sign and cancel to 0.
            const float expected = static_cast<float>((right - left) * 0.5);
            ASSERT_TRUE(sameBits((*shape)[i], expected))
                << "tlen=" << c.tlen << " wl=" << c.wl << " wr=" << c.wr << " i=" << i;
        }
    }
}
