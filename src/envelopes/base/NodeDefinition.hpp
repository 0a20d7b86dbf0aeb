#pragma once

// How a node type is defined, once: its tag and Python name (a NodeInfo), and its record, a
// struct that lists its fields in byte order in one template walked by both the writer's and
// the reader's archive:
//
//     struct Record {
//         double t0;
//         float amp;
//         template <class Archive>
//         void fields(Archive& ar) { ar(t0, "Gaussian t0")(amp, "Gaussian amp"); }
//     };
//
// plus `Record record() const` and a constructor from a Record (or a static `make`). Nodes
// with children also state how many links a record implies (`links(const Record&)`, or the
// constant kLinks) and accept them through setLinks. The graph writer and reader in serial/
// are built from these; nothing here knows about node tables or link sections.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "envelopes/base/ByteSink.hpp"
#include "envelopes/base/EnvType.hpp"

namespace pulsewave {

struct NodeInfo {
    EnvType tag;
    // The Python class name; for primitives also their repr and the first cache key.
    const char* name;
};

// A link whose node must be of one type (EnvMix's carrier), checked by the reader.
struct RequiredLink {
    std::size_t index;
    const char* role;
    EnvType tag;
    const char* typeName;
};

// Writes each field little-endian and unpadded (the host is little-endian); bools as one byte.
class RecordWriter {
public:
    explicit RecordWriter(ByteSink& out) : out(out) {}

    template <class T>
    RecordWriter& operator()(const T& value, const char*) {
        if constexpr (std::is_same_v<T, bool>) {
            const char byte = value ? '\1' : '\0';
            out.put(&byte, 1);
        } else {
            static_assert(std::is_arithmetic_v<T>, "record fields are numbers");
            out.put(&value, sizeof(T));
        }
        return *this;
    }

    // A run of n elements whose count is a field of its own, written earlier in the record.
    template <class C>
    RecordWriter& array(const C& values, std::uint64_t n, const char*) {
        static_assert(std::is_trivially_copyable_v<typename C::value_type>, "raw elements");
        out.put(values.data(), static_cast<std::size_t>(n) * sizeof(typename C::value_type));
        return *this;
    }

private:
    ByteSink& out;
};

// Reads each field in the same order, never past the end; any non-zero byte is a true bool.
class RecordReader {
public:
    RecordReader(std::string_view in, std::size_t& pos) : in(in), pos(pos) {}

    template <class T>
    RecordReader& operator()(T& value, const char* what) {
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t byte = 0;
            (*this)(byte, what);
            value = byte != 0;
        } else {
            static_assert(std::is_arithmetic_v<T>, "record fields are numbers");
            if (pos > in.size() || in.size() - pos < sizeof(T)) truncated(what);
            std::memcpy(&value, in.data() + pos, sizeof(T));
            pos += sizeof(T);
        }
        return *this;
    }

    // A run of n elements; n is checked by division against the bytes left before anything
    // is allocated.
    template <class C>
    RecordReader& array(C& values, std::uint64_t n, const char* what) {
        using T = typename C::value_type;
        static_assert(std::is_trivially_copyable_v<T>, "raw elements");
        if (n > remaining() / sizeof(T))
            throw std::runtime_error("Serialized envelope has a " + std::string(what) + " of " +
                                     std::to_string(n) + " elements at byte " +
                                     std::to_string(pos) + ", more than the remaining " +
                                     std::to_string(remaining()) + " bytes hold.");
        values.resize(static_cast<std::size_t>(n));
        if (n != 0) std::memcpy(values.data(), in.data() + pos, values.size() * sizeof(T));
        pos += values.size() * sizeof(T);
        return *this;
    }

    // Bytes left after the read position.
    std::size_t remaining() const { return in.size() - pos; }
    std::size_t position() const { return pos; }

private:
    [[noreturn]] void truncated(const char* what) const {
        throw std::runtime_error(std::string("Serialized envelope is truncated: cannot read ") +
                                 what + " at byte " + std::to_string(pos) + " of " +
                                 std::to_string(in.size()) + ".");
    }

    std::string_view in;
    std::size_t& pos;
};

// Supplies what follows from a definition: the type tag (through Base's constructor) and the
// record bytes. Derived names its NodeInfo kInfo, its Record and record().
template <class Derived, class Base>
class Defined : public Base {
public:
    void writeRecord(ByteSink& out) const final {
        RecordWriter writer(out);
        writer(static_cast<std::uint8_t>(Derived::kInfo.tag), "a node's type tag");
        auto record = static_cast<const Derived&>(*this).record();
        record.fields(writer);
    }

protected:
    template <class... Args>
    explicit Defined(Args&&... args) : Base(Derived::kInfo, std::forward<Args>(args)...) {}
};

}  // namespace pulsewave
