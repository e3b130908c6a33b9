/*
 * Holds presented frames to 60 a second, by the display's retrace or by a schedule of deadlines.
 * SwapPace::For picks the method and keeps the pacer until the context, drawable or refresh rate
 * changes. For each swap, SwapAt gives the time to wait for and Swapped then records the outcome,
 * which the next SwapAt depends on.
 */
#include "frame_pacer.h"

#include <algorithm>

namespace telvo::pace {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;
constexpr uint64_t kFrameUs = kMicrosPerSecond / kShowFramesPerSecond;

}  // namespace

int RetraceIntervalFor(int refreshHz)
{
    // The tolerance grows with the interval: 59 to 61 Hz gives 1, 118 to 122 gives 2, and 144 fits
    // none.
    for (int interval = 1; interval <= 4; ++interval) {
        int multiple = kShowFramesPerSecond * interval;
        if (refreshHz >= multiple - interval && refreshHz <= multiple + interval)
            return interval;
    }
    return 0;
}

FramePacer::Micros FramePacer::Due() const
{
    // From the anchor, so that rounding never adds up to a drift.
    return anchor_ + frames_ * kMicrosPerSecond / kShowFramesPerSecond;
}

FramePacer::Micros FramePacer::SwapAt(Micros now, bool presents)
{
    if (byRetrace_)
        return presents ? now : now + kFrameUs;
    // After a shorter delay the anchor stays, so overdue frames go out at once until the schedule
    // is caught up.
    if (!anchored_ || now > Due() + kStallUs) {
        anchored_ = true;
        anchor_ = now;
        frames_ = 0;
    }
    return std::max(now, Due());
}

void FramePacer::Swapped(Micros now, bool presented)
{
    if (!byRetrace_) {
        ++frames_;
        return;
    }
    if (!presented) {
        runFrames_ = -1;  // a hold breaks the run
        return;
    }
    if (runFrames_ < 0) {
        runStart_ = now;
        runFrames_ = 0;
        return;
    }
    if (++runFrames_ < kRetraceCheckFrames)
        return;
    // The run's frames at 60 a second would take runFrames_ / 60 s.
    Micros expected = runFrames_ * kMicrosPerSecond / kShowFramesPerSecond;
    // Thirty frames should take 500,000 us; under 450,000, as at 75 Hz (400,000), this pacer
    // changes to deadlines for good.
    if ((now - runStart_) * 10 < expected * 9) {
        byRetrace_ = false;
        anchored_ = true;
        anchor_ = now;
        frames_ = 1;  // the frame just presented was frame 0
        return;
    }
    // The last frame of a passed run starts the next, so checking goes on.
    runStart_ = now;
    runFrames_ = 0;
}

FramePacer* SwapPace::For(uintptr_t context, uintptr_t drawable, int refreshHz, SwapMode mode,
                          const SetSwapInterval& setSwapInterval)
{
    if (!planned_ || context != context_ || drawable != drawable_ || refreshHz != refreshHz_) {
        planned_ = true;
        context_ = context;
        drawable_ = drawable;
        refreshHz_ = refreshHz;
        switch (mode) {
        case SwapMode::kUnpaced:
            setSwapInterval(0);
            pacer_.reset();
            break;
        case SwapMode::kDeadlines:
            setSwapInterval(0);
            pacer_.emplace(false);
            break;
        case SwapMode::kRetrace: {
            int interval = RetraceIntervalFor(refreshHz);
            // An interval of 0 is never requested here; it means that no multiple fits.
            bool byRetrace = interval > 0 && setSwapInterval(interval);
            if (!byRetrace)
                setSwapInterval(1);
            pacer_.emplace(byRetrace);
            break;
        }
        }
    }
    return pacer_ ? &*pacer_ : nullptr;
}

}  // namespace telvo::pace
