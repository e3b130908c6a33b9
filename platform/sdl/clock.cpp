// The multimedia millisecond clock and the layer's own timer clock, both on
// the monotonic clock so that setting the wall clock moves neither.
#include "layer_hooks.h"
#include "platform_state.h"

#include <chrono>

namespace telvo::sdl {

uint64_t NowMs()
{
    if (const auto& clock = Hooks().clockMs)
        return clock();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace telvo::sdl

// Milliseconds since boot, wrapping at 2^32 (about 49.7 days) as on Windows.
DWORD WINAPI timeGetTime(void) { return static_cast<DWORD>(telvo::sdl::NowMs() & 0xffffffffu); }
