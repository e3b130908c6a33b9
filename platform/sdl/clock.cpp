// The clock of the window timers and timeGetTime: the monotonic clock, so
// that setting the wall clock moves neither, or the hook's.
#include "backend.h"
#include "layer_hooks.h"

#include <chrono>

namespace telvo::winapi::native {

using telvo::sdl::Hooks;

uint64_t NowMs()
{
    if (const auto& clock = Hooks().clockMs)
        return clock();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace telvo::winapi::native
