// The pace of presented frames. The show moves by drawn frames and was made
// for a display that shows 60 of them a second, as the recorder's default
// display does. A display that refreshes at 60 Hz paces the swaps by its
// retrace; one at a whole multiple of 60 Hz does with a swap interval of 2
// or 3. Everywhere else (144 Hz, a window on a compositor, a server with no
// retrace at all) swaps would come faster, and a schedule of deadlines
// 1/60 s apart holds them back.
//
// Pure timing logic, on microseconds of the caller's clock, so that it can be
// followed without a display.
#ifndef TELVO_PACE_FRAME_PACER_H
#define TELVO_PACE_FRAME_PACER_H

#include <cstdint>
#include <functional>
#include <optional>

namespace telvo::pace {

constexpr int kShowFramesPerSecond = 60;

// The swap interval that shows 60 frames a second on a display refreshing
// at refreshHz by its retrace alone: refreshHz / 60 where that is whole
// (a reported 59 or 61 Hz counting as 60, as displays round 59.94 Hz), 0
// where it is not or the rate is unknown (0).
int RetraceIntervalFor(int refreshHz);

class FramePacer {
public:
    using Micros = uint64_t;

    // Frames the retrace check looks at: when this many presented frames in
    // a row come more than a tenth faster than 60 a second, the retrace does
    // not pace them (a driver setting overrides the interval, or there is no
    // retrace to wait for) and the deadlines take over.
    static constexpr int kRetraceCheckFrames = 30;
    // A schedule this far behind (the machine stalled, the window was
    // hidden) starts afresh from now instead of catching up in a burst.
    // Shorter waits are caught up, so that they cost the show no frames:
    // the sound kit's polls wait for the device to finish a buffer, 50 to
    // 80 ms every 0.3 s once its buffers are full, on the idle passes.
    static constexpr Micros kStallUs = 250'000;

    // byRetrace: the swap interval asked for should make the retrace alone
    // give 60 frames a second.
    explicit FramePacer(bool byRetrace) : byRetrace_(byRetrace) {}

    // The time the next swap may be made at, now or later. A swap that
    // presents nothing (a hold) still takes one 1/60 s frame.
    Micros SwapAt(Micros now, bool presents);
    // After every swap, with the time the swap returned.
    void Swapped(Micros now, bool presented);

    bool ByRetrace() const { return byRetrace_; }

private:
    Micros Due() const;

    bool byRetrace_;
    // Deadline schedule: frame n of it is due at anchor_ + n / 60 s.
    bool anchored_ = false;
    Micros anchor_ = 0;
    uint64_t frames_ = 0;
    // Retrace check: the first of the presented frames in a row, and how
    // many followed it.
    Micros runStart_ = 0;
    int runFrames_ = -1;
};

// How a backend's swaps go:
//   kRetrace    they wait for the display's retrace: by the retrace alone
//               where the display's rate is a whole multiple of 60 Hz and
//               the driver takes the swap interval; else with swap interval
//               1 (no tearing) and the deadlines holding them to 60 a second
//   kDeadlines  there is no retrace to wait for: swap interval 0, and the
//               deadlines alone
//   kUnpaced    as fast as the driver lets them, swap interval 0 and no
//               deadlines: for the tests and benchmarks that run the show
//               as fast as it draws
enum class SwapMode : uint8_t { kRetrace, kDeadlines, kUnpaced };

// How the swaps of one rendering context on one display are paced, as the
// SDL and Windows backends set it up. Planned anew whenever the context,
// its drawable or the display's rate changes.
class SwapPace {
public:
    // Asks the driver for a swap interval; false when it refuses.
    using SetSwapInterval = std::function<bool(int interval)>;

    // The pacer for the swap to come, null when the swaps go unpaced.
    // `context` and `drawable` stand for the context current and the window
    // it draws to, by any numbers the caller keeps apart.
    FramePacer* For(uintptr_t context, uintptr_t drawable, int refreshHz, SwapMode mode,
                    const SetSwapInterval& setSwapInterval);

private:
    bool planned_ = false;
    uintptr_t context_ = 0;
    uintptr_t drawable_ = 0;
    int refreshHz_ = 0;
    std::optional<FramePacer> pacer_;
};

}  // namespace telvo::pace

#endif
