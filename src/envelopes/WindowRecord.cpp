/*
 * Writes the common record layout of the window envelopes.
 */
#include "envelopes/WindowRecord.hpp"

#include "serial/RecordIO.hpp"

namespace pulsewave {

NodeRecord windowRecord(EnvType tag, double t0, double length, float amp,
                        std::initializer_list<double> extra) {
    NodeRecord rec;
    appendU8(rec.bytes, static_cast<std::uint8_t>(tag));
    appendF64(rec.bytes, t0);
    appendF64(rec.bytes, length);
    appendF32(rec.bytes, amp);
    // No count precedes these values, so the record alone does not mark how many there are.
    for (const double v : extra) appendF64(rec.bytes, v);
    return rec;
}

}  // namespace pulsewave
