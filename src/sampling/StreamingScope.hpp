#pragma once

#include <cstddef>

namespace pulsewave {

// Marks, for this thread and while it lives, that the outputs being built are a part of a call
// whose outputs together outgrow the caches (decode_many, decode_blocks): sums then stream out
// outputs that alone would fit, since the call's next outputs would push them out anyway.
class StreamingScope {
public:
    explicit StreamingScope(bool streaming);
    ~StreamingScope();
    StreamingScope(const StreamingScope&) = delete;
    StreamingScope& operator=(const StreamingScope&) = delete;

    // Whether this thread is inside a streaming scope.
    static bool active();

    // Outputs of this many bytes or more no longer fit in the caches.
    static constexpr std::size_t kCachedBytes = std::size_t{4} << 20;

private:
    bool previous;
};

}  // namespace pulsewave
