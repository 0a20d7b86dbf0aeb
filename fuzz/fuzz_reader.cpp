// Feeds arbitrary bytes to the envelope reader. A refused string must fail with
// std::runtime_error and nothing else; an accepted one must write back to a string that
// reads to the same bytes again. Any other exception, a sanitizer report or a mismatch
// is a finding.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "envelopes/primitives/ShapeRegistry.hpp"
#include "serial/Reader.hpp"
#include "serial/Writer.hpp"

// The Shape seed of the corpus names "seed": registered here so Shape records get read.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pulsewave::ShapeRegistry::instance().add(
        "seed", false,
        [](const pulsewave::ShapeTimes& t, const std::vector<double>&, pulsewave::ShapeValues out) {
            for (std::uint64_t i = 0; i < t.count; ++i) {
                if (out.floats)
                    out.floats[i] = static_cast<float>(t[i]);
                else
                    out.doubles[i] = t[i];
            }
        },
        {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    pulsewave::EnvPtr root;
    try {
        root = pulsewave::deserialize(in);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string once = pulsewave::serialize(*root);
    const std::string twice = pulsewave::serialize(*pulsewave::deserialize(once));
    if (once != twice) __builtin_trap();
    return 0;
}
