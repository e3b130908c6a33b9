// A capturing stand-in for the audio system: records every buffer the kit
// writes, with its timing, and plays them back on a thread of its own at a
// chosen speed (or only when the test releases them).
#ifndef TELVO_TESTS_SOUND_CAPTURE_OUTPUT_H
#define TELVO_TESTS_SOUND_CAPTURE_OUTPUT_H

#include "wave_output.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace soundtest {

using Clock = std::chrono::steady_clock;

struct CapturedBuffer {
    std::vector<std::uint8_t> pcm;
    Clock::time_point written;
    Clock::time_point done;  // when played; zero until its done handler has returned
    int queuedBefore = 0;    // buffers written and not yet played at the time
};

class Capture {
public:
    enum class Playback {
        Instant,  // each buffer is done as soon as the player thread sees it
        Timed,    // played at `speed` times real time
        Manual,   // done only when the test calls Release
    };

    explicit Capture(Playback playback = Playback::Instant, double speed = 1.0) : playback_(playback), speed_(speed) {}

    // Failures to simulate.
    bool failStart = false;
    bool failCaps = false;
    bool refuseOpen = false;

    // Makes the kit use this capture from the next SSND_Init on.
    static void Install(const std::shared_ptr<Capture>& capture);
    static void Uninstall();

    // Lets `n` more buffers finish (Manual playback).
    void Release(int n);
    // Waits until `n` buffers have been written (false after `timeout`).
    bool WaitForWritten(std::size_t n, std::chrono::milliseconds timeout);
    // Waits until `n` buffers are written and not yet done, a buffer being
    // done once its done handler has returned (false after `timeout`).
    bool WaitForOutstanding(int n, std::chrono::milliseconds timeout);

    // Snapshot of what was recorded.
    std::vector<CapturedBuffer> Buffers() const;
    std::vector<telvo::sound::PcmFormat> Opens() const;
    std::vector<std::uint8_t> Pcm() const;  // all buffers, in order
    std::size_t Written() const;
    int Outstanding() const;
    int MaxQueued() const;
    int Closes() const;
    Clock::time_point LastClose() const;
    int DroppedAtClose() const;
    // What the kit told of each stream it freed, in order.
    std::vector<telvo::sound::StreamReport> Reports() const;
    bool Started() const;
    bool OutputOpen() const;

private:
    friend class CaptureOutput;
    friend class CaptureSystem;

    Playback playback_;
    double speed_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CapturedBuffer> buffers_;
    std::vector<telvo::sound::PcmFormat> opens_;
    std::size_t nextToPlay_ = 0;
    int credits_ = 0;
    int maxQueued_ = 0;
    int closes_ = 0;
    int droppedAtClose_ = 0;
    std::vector<telvo::sound::StreamReport> reports_;
    bool started_ = false;
    bool open_ = false;
    Clock::time_point lastClose_{};
};

}  // namespace soundtest

#endif
