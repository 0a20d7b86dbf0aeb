/*
 * Keeps one flag per thread that a scope sets and its destructor restores, so scopes can nest.
 */
#include "sampling/StreamingScope.hpp"

namespace pulsewave {

namespace {
thread_local bool streaming = false;
}  // namespace

StreamingScope::StreamingScope(bool on) : previous(streaming) { streaming = on; }

StreamingScope::~StreamingScope() { streaming = previous; }

bool StreamingScope::active() { return streaming; }

}  // namespace pulsewave
