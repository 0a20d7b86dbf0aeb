/*
 * Moves fixed-width fields between values and a byte string: writers append at the end, readers
 * copy from `pos` and advance it by the field's size. No field name or type is stored with the
 * bytes, so a record must be read back in the order and with the widths it was written.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pulsewave {

class AbstractEnvelope;

// Little-endian, unpadded field writers for node records (the host is little-endian).
inline void appendU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

template <class T>
inline void appendRaw(std::string& out, T v) {
    char buf[sizeof(T)];
    // T must be trivially copyable, since its bytes are taken as they lie in memory.
    std::memcpy(buf, &v, sizeof(T));
    out.append(buf, sizeof(T));
}

inline void appendF64(std::string& out, double v) { appendRaw(out, v); }
inline void appendF32(std::string& out, float v) { appendRaw(out, v); }
inline void appendU32(std::string& out, std::uint32_t v) { appendRaw(out, v); }
inline void appendU64(std::string& out, std::uint64_t v) { appendRaw(out, v); }

// Bounds-checked field readers; they advance `pos` and never read past the string.
template <class T>
inline T readRaw(const std::string& in, std::size_t& pos, const char* what) {
    // The first test keeps the unsigned subtraction from wrapping when `pos` is past the end. With
    // 10 bytes and `pos` 4, a double needs 8 but 6 remain, so this throws and `pos` stays 4.
    if (pos > in.size() || in.size() - pos < sizeof(T))
        throw std::runtime_error(std::string("Serialized envelope is truncated: cannot read ") +
                                 what + " at byte " + std::to_string(pos) + " of " +
                                 std::to_string(in.size()) + ".");
    T v;
    // Copied rather than read through a cast pointer, because unpadded fields may start at an
    // offset not aligned for T.
    std::memcpy(&v, in.data() + pos, sizeof(T));
    pos += sizeof(T);
    return v;
}

inline std::uint8_t readU8(const std::string& in, std::size_t& pos, const char* what) {
    return readRaw<std::uint8_t>(in, pos, what);
}
inline double readF64(const std::string& in, std::size_t& pos, const char* what) {
    return readRaw<double>(in, pos, what);
}
inline float readF32(const std::string& in, std::size_t& pos, const char* what) {
    return readRaw<float>(in, pos, what);
}
inline std::uint32_t readU32(const std::string& in, std::size_t& pos, const char* what) {
    return readRaw<std::uint32_t>(in, pos, what);
}
inline std::uint64_t readU64(const std::string& in, std::size_t& pos, const char* what) {
    return readRaw<std::uint64_t>(in, pos, what);
}

// Reads one u32 link and returns the node it names.
std::shared_ptr<AbstractEnvelope> readLink(
    const std::string& in, std::size_t& pos,
    const std::vector<std::shared_ptr<AbstractEnvelope>>& table);

}  // namespace pulsewave
