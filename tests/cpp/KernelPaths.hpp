#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernels/GaussianRun.hpp"

// A test over every path of a kernel (scalar, AVX2, AVX-512); a path the CPU lacks is skipped.
class KernelPath : public ::testing::TestWithParam<pulsewave::GaussianPath> {
protected:
    void SetUp() override {
        if (!pulsewave::gaussianPathSupported(GetParam())) GTEST_SKIP() << "not on this CPU";
    }
};

inline std::string pathName(const ::testing::TestParamInfo<pulsewave::GaussianPath>& info) {
    switch (info.param) {
        case pulsewave::GaussianPath::Scalar:
            return "Scalar";
        case pulsewave::GaussianPath::Avx2:
            return "Avx2";
        case pulsewave::GaussianPath::Avx512:
            return "Avx512";
    }
    return "Unknown";
}

// Instantiates the KernelPath suite `suite` once per path.
#define INSTANTIATE_KERNEL_PATHS(suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(                                                             \
        Paths, suite,                                                                     \
        ::testing::Values(pulsewave::GaussianPath::Scalar, pulsewave::GaussianPath::Avx2, \
                          pulsewave::GaussianPath::Avx512),                               \
        pathName)
