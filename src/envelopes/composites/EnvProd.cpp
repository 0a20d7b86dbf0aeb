/*
 * Scales a child envelope by multiplying the scale factor that travels with its samples, so the
 * sample data itself is left as the child gave it. Sampling asks the child first and then applies
 * the factor, either to a full result or to a plain run. Multiplying a product yields a new
 * product over the same child with the factors combined, and shifting yields one over a shifted
 * child, so neither stacks a second product on this one. A node made from a record has no child
 * until setLinks, and its depth needs updateDepth after that.
 */
#include "envelopes/composites/EnvProd.hpp"

#include <stdexcept>
#include <type_traits>

#include "common/NodePool.hpp"
#include "kernels/ComplexOps.hpp"

namespace pulsewave {

template <class T>
EnvProd<T>::EnvProd(EnvPtr child, T factor) : child(std::move(child)), factor(factor) {
    updateDepth();
}

template <class T>
void EnvProd<T>::updateDepth() {
    // The child is null in a node that make() has just built.
    if (child) this->setDepthAbove(child->depth());
}

template <class T>
bool EnvProd<T>::is_complex() const {
    if constexpr (std::is_same_v<T, float>) return child->is_complex();
    return true;
}

template <class T>
EnvPtr EnvProd<T>::mulComplex(std::complex<float> c) {
    // A real factor of 2 times (1, 3) gives a complex product with factor (2, 6) over the same
    // child.
    if constexpr (std::is_same_v<T, float>)
        return makeNode<EnvProd<std::complex<float>>>(
            child, std::complex<float>(c.real() * factor, c.imag() * factor));
    else
        return makeNode<EnvProd<std::complex<float>>>(child, cmul(factor, c));
}

template <class T>
EnvPtr EnvProd<T>::mulReal(float x) {
    if constexpr (std::is_same_v<T, float>)
        return makeNode<EnvProd<float>>(child, factor * x);
    else
        return makeNode<EnvProd<std::complex<float>>>(
            child, std::complex<float>(factor.real() * x, factor.imag() * x));
}

template <class T>
EnvPtr EnvProd<T>::shift(double t) {
    return makeNode<EnvProd<T>>(child->shift(t), factor);
}

template <class T>
TimeFuncResult<float> EnvProd<T>::realTimeFunc(WaveCache& wc, double shift) const {
    if constexpr (std::is_same_v<T, float>) {
        auto result = child->realTimeFunc(wc, shift);
        result.samples->scale = factor * result.samples->scale;
        return result;
    } else {
        // Documented text, kept verbatim: callers match it.
        throw std::runtime_error("COMPLEX EnvProd should not call realTimeFunc!");
    }
}

template <class T>
TimeFuncResult<std::complex<float>> EnvProd<T>::complexTimeFunc(WaveCache& wc, double shift) const {
    auto result = child->complexTimeFunc(wc, shift);
    result.samples->scale = productScale(result.samples->scale, factor);
    return result;
}

template <class T>
bool EnvProd<T>::plainRealRun(WaveCache& wc, double shift, PlainRun<float>& run) const {
    // The child must fill the run before scaleRun multiplies its scale, so the order of the
    // operands matters.
    if constexpr (std::is_same_v<T, float>)
        return child->plainRealRun(wc, shift, run) && scaleRun(run);
    else
        return false;  // realTimeFunc reports the error
}

template <class T>
bool EnvProd<T>::plainComplexRun(WaveCache& wc, double shift,
                                 PlainRun<std::complex<float>>& run) const {
    return child->plainComplexRun(wc, shift, run) && scaleRun(run);
}

template <class T>
bool EnvProd<T>::scaleRun(PlainRun<float>& run) const {
    if constexpr (std::is_same_v<T, float>) {
        run.scale = productScale(run.scale, factor);
        return true;
    } else {
        // A real run has no room for an imaginary part, so a complex product declines it.
        return false;
    }
}

template <class T>
bool EnvProd<T>::scaleRun(PlainRun<std::complex<float>>& run) const {
    run.scale = productScale(run.scale, factor);
    return true;
}

template <class T>
EnvPtr EnvProd<T>::make(const Record& r) {
    if (r.kind == 0) return makeNode<EnvProd<float>>(nullptr, r.re);
    return makeNode<EnvProd<std::complex<float>>>(nullptr, std::complex<float>(r.re, r.im));
}

template <class T>
EnvProdRecord EnvProd<T>::record() const {
    if constexpr (std::is_same_v<T, float>)
        return {0, factor, 0.0f};
    else
        return {1, factor.real(), factor.imag()};
}

// The member bodies are visible only here, and the header declares both instantiations extern.
template class EnvProd<float>;
template class EnvProd<std::complex<float>>;

}  // namespace pulsewave
