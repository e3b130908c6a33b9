/*
 * Simulates a sound device that the virtual clock drives. Write places each buffer on a timeline
 * of sample frames, and while the output is open, clock moves reach PlayUntil through the listener
 * set in Open; it hands finished buffers to the sink, then to the done handler. FinishOldest works
 * the other way and moves the clock itself. Clock and sink are held by reference, so they must
 * outlive the outputs.
 */
#include "virtual_audio.h"

#include <algorithm>
#include <deque>

namespace telvo::record {
namespace {

class VirtualWaveOutput final : public sound::WaveOutput {
public:
    VirtualWaveOutput(VirtualClock& clock, SoundSink& sink) : clock_(clock), sink_(sink) {}
    ~VirtualWaveOutput() override { Close(); }

    bool Open(const sound::PcmFormat& format, DoneHandler done) override
    {
        Close();
        // RateFits guarantees whole ticks per sample: at 60 fps and 48000 Hz, 42336000000 / 48000
        // = 882000.
        if (format.channels < 1 || !VirtualClock::RateFits(format.rate) || !sink_.OpenSound(format))
            return false;
        format_ = format;
        tick_ = clock_.TicksPerSample(format.rate);
        done_ = std::move(done);
        open_ = true;
        // The device is free from the moment it opens; nothing before that
        // was played.
        freeAt_ = CeilDiv(clock_.Now(), tick_);
        clock_.SetListener([this](std::int64_t now) { PlayUntil(now); });
        return true;
    }

    void Write(const sound::WaveBuffer& buffer) override
    {
        if (!open_)
            return;
        std::int64_t frames = std::int64_t(buffer.bytes / std::size_t(format_.BytesPerFrame()));
        // Rounded up so that no buffer starts in the past: with freeAt_ at 1000 and the clock at
        // sample 1200.5, start is 1201.
        std::int64_t start = std::max(freeAt_, CeilDiv(clock_.Now(), tick_));
        freeAt_ = start + frames;
        queue_.push_back(Pending{buffer, start, freeAt_});
        PlayUntil(clock_.Now());
    }

    void Close() override
    {
        if (!open_)
            return;
        // What the device played of the buffer it was playing is in the
        // recording; the rest is dropped, as a device stopped mid-buffer does.
        std::int64_t played = clock_.Now() / tick_;
        // PlayUntil has already taken the finished buffers, so only the front one can be partly
        // played. With start 100, end 500 and the clock at sample 300.5, 200 frames go out.
        if (!queue_.empty() && queue_.front().start < played) {
            const Pending& p = queue_.front();
            sink_.Played(p.buffer.data, std::size_t(std::min(played, p.end) - p.start), p.start);
        }
        queue_.clear();
        // The listener captures this, so it must be gone before the output is destroyed.
        clock_.SetListener(nullptr);
        done_ = nullptr;
        open_ = false;
    }

    bool FinishOldest() override
    {
        if (!open_ || queue_.empty())
            return false;
        // The move runs PlayUntil through the listener, so the buffer is played and reported
        // before this returns.
        clock_.AdvanceTo(queue_.front().end * tick_);
        return true;
    }

private:
    struct Pending {
        sound::WaveBuffer buffer;
        std::int64_t start;  // sample frames from the recording's start
        std::int64_t end;
    };

    static std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

    void PlayUntil(std::int64_t now)
    {
        while (open_ && !queue_.empty() && queue_.front().end * tick_ <= now) {
            // Copied and popped first, so a handler that calls Write or Close finds the queue
            // without it.
            Pending p = queue_.front();
            queue_.pop_front();
            sink_.Played(p.buffer.data, std::size_t(p.end - p.start), p.start);
            // Reported last: the kit may hand the memory on at once.
            if (done_)
                done_(p.buffer);
        }
    }

    VirtualClock& clock_;
    SoundSink& sink_;
    sound::PcmFormat format_;
    std::int64_t tick_ = 1;
    std::int64_t freeAt_ = 0;
    bool open_ = false;
    DoneHandler done_;
    std::deque<Pending> queue_;
};

class VirtualAudioSystem final : public sound::AudioSystem {
public:
    VirtualAudioSystem(VirtualClock& clock, SoundSink& sink) : clock_(clock), sink_(sink) {}
    bool Start() override { return true; }
    bool QueryOutputCaps() override { return true; }
    std::unique_ptr<sound::WaveOutput> NewOutput() override
    {
        return std::make_unique<VirtualWaveOutput>(clock_, sink_);
    }
    void Stop() override {}

private:
    VirtualClock& clock_;
    SoundSink& sink_;
};

}  // namespace

std::unique_ptr<sound::AudioSystem> NewVirtualAudioSystem(VirtualClock& clock, SoundSink& sink)
{
    return std::make_unique<VirtualAudioSystem>(clock, sink);
}

}  // namespace telvo::record
