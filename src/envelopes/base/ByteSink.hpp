#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "sampling/HugePages.hpp"

namespace pulsewave {

// Bytes in one block from malloc: grown with realloc, which moves a large block's pages
// instead of copying them, and never zero-filled first.
class ByteBlock {
public:
    const char* data() const { return block.get(); }
    std::size_t size() const { return used; }
    std::string_view view() const { return {block.get(), used}; }

private:
    friend class ByteSink;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> block;
    std::size_t used = 0;
};

// Bytes as a graph's records are written: each field is stored straight into the block's
// room, which grows by doubling, instead of appended through a call per record (a million
// small appends cost more than the records). take() hands over what was written.
class ByteSink {
public:
    void put(const void* data, std::size_t n) {
        if (n == 0) return;  // an empty run's data may be null, which memcpy does not take
        if (room - bytes.used < n) grow(bytes.used + n);
        std::memcpy(bytes.block.get() + bytes.used, data, n);
        bytes.used += n;
    }
    // Room for `total` bytes in all, in one allocation.
    void reserve(std::size_t total) {
        if (total > room) grow(total);
    }
    std::size_t size() const { return bytes.used; }
    // Overwrites bytes already written, from `pos` on.
    void overwrite(std::size_t pos, const void* data, std::size_t n) {
        std::memcpy(bytes.block.get() + pos, data, n);
    }
    ByteBlock take() {
        room = 0;
        return std::move(bytes);
    }

private:
    // New room is fresh memory: advised before the fill touches it, as a long decode's output.
    void grow(std::size_t total) {
        const std::size_t size = std::max(total, 2 * room);
        void* moved = std::realloc(bytes.block.get(), size);
        if (!moved) throw std::bad_alloc();
        static_cast<void>(bytes.block.release());
        bytes.block.reset(static_cast<char*>(moved));
        room = size;
        adviseHugePages(bytes.block.get() + bytes.used, size - bytes.used);
    }

    ByteBlock bytes;
    std::size_t room = 0;
};

}  // namespace pulsewave
