#include "virtual_clock.h"

namespace telvo::record {

std::uint64_t VirtualClock::NowMs() const
{
    // kTicksPerFrame is a multiple of 1000, so a millisecond is whole ticks.
    return kStartMs + std::uint64_t(now_ / (TicksPerSecond() / 1000));
}

std::int64_t VirtualClock::Present()
{
    std::int64_t slot = NextSlot();
    now_ = (slot + 1) * kTicksPerFrame;
    Moved();
    return slot;
}

void VirtualClock::AdvanceTo(std::int64_t ticks)
{
    if (ticks <= now_)
        return;
    now_ = ticks;
    Moved();
}

}  // namespace telvo::record
