// The recording's clock. It stands still while the show renders and moves
// only when a picture is presented or the sound device is waited for, so a
// recording is the same however fast the machine is.
//
// Time is counted in ticks so fine that a display frame (1/fps s) and a
// sample at each MPEG audio rate are whole numbers of them: frames, samples
// and milliseconds never drift apart.
#ifndef TELVO_RECORD_VIRTUAL_CLOCK_H
#define TELVO_RECORD_VIRTUAL_CLOCK_H

#include <cstdint>
#include <functional>

namespace telvo::record {

class VirtualClock {
public:
    // Ticks per display frame: 705,600,000 is a multiple of every MPEG
    // sampling rate (8 kHz to 48 kHz, 11.025 kHz and its multiples too).
    static constexpr std::int64_t kTicksPerFrame = 705600000;
    // What the millisecond clock reads at the start. Not 0: the show holds
    // a frame while the clock has not passed its hold time, which starts at 0.
    static constexpr std::uint64_t kStartMs = 1000;

    explicit VirtualClock(int fps) : fps_(fps) {}

    int Fps() const { return fps_; }
    std::int64_t TicksPerSecond() const { return kTicksPerFrame * fps_; }
    // Ticks of one sample at `rate` (a rate that divides kTicksPerFrame).
    std::int64_t TicksPerSample(long rate) const { return TicksPerSecond() / rate; }
    static bool RateFits(long rate) { return rate > 0 && kTicksPerFrame % rate == 0; }

    std::int64_t Now() const { return now_; }
    std::uint64_t NowMs() const;

    // The display frame the next presented picture fills: the first one
    // that starts at or after now.
    std::int64_t NextSlot() const { return (now_ + kTicksPerFrame - 1) / kTicksPerFrame; }
    // A picture presented now fills NextSlot(), and the clock moves on to
    // the end of that frame, as a swap that waits for the display's retrace.
    std::int64_t Present();
    // Moves the clock on to `ticks`, if that is later than now.
    void AdvanceTo(std::int64_t ticks);

    // Told the new time after every move.
    void SetListener(std::function<void(std::int64_t now)> listener) { listener_ = std::move(listener); }

private:
    void Moved()
    {
        if (listener_)
            listener_(now_);
    }

    int fps_;
    std::int64_t now_ = 0;
    std::function<void(std::int64_t)> listener_;
};

}  // namespace telvo::record

#endif
