// One recording: the virtual clock the show runs on, the pictures it
// presents read back and handed to the file with the frames a display would
// show in between, the sound its device plays, and its message boxes.
#ifndef TELVO_RECORD_RECORDING_H
#define TELVO_RECORD_RECORDING_H

#include "frame_grabber.h"
#include "pictures.h"
#include "progress.h"
#include "span.h"
#include "tiles.h"
#include "video_file.h"
#include "virtual_audio.h"
#include "virtual_clock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace telvo::record {

// Drawn frames of the whole show: a cycle for each picture after the first,
// each cycle's tile steps drawn a whole field at a time.
constexpr std::int64_t kShowFrames = std::int64_t(PICTURE_COUNT - 1) * (CYCLE_STEPS / TILE_COUNT);

struct Timings {
    double rendering = 0;  // the show's own work between two presents
    double readback = 0;   // reading the pictures back
    double waiting = 0;    // for the encoder to take the next picture
    EncodeTimes encoder;   // the encoder's thread
    double total = 0;
};

class Recording final : public SoundSink {
public:
    // `frameLimit` > 0: the show is ended after that many display frames,
    // and the file holds those frames and their sound only. `progress` may
    // be null.
    Recording(VideoFile& file, int fps, int width, int height, std::int64_t frameLimit, const Span& span, bool measure,
              Progress* progress);

    VirtualClock& Clock() { return clock_; }

    // The layer's hooks. `drawn`: anything was drawn since the present before.
    void Present(bool drawn);
    void ContextEnding();
    int MessageBox(const char* text, const char* caption, unsigned type);

    // SoundSink.
    bool OpenSound(const sound::PcmFormat& format) override;
    void Played(const std::uint8_t* pcm, std::size_t frames, std::int64_t at) override;

    // Ends the show at its next present (a signal asked for it).
    void Interrupt() { interrupted_ = true; }
    bool Interrupted() const { return interrupted_; }
    bool PresentedAny() const { return presented_ > 0; }
    // The text of the last message box, or empty.
    const std::string& LastBox() const { return lastBox_; }
    // Why the recording broke off on its own, or empty.
    const std::string& Failure() const { return failure_; }

    // Whether the show's next frame is drawn for the file: false before the
    // span and after it, and with no pictures to take, so that the drawing
    // can be dropped there.
    bool DrawsNext() const;

    // Adds the frames up to the end of the sound played and completes the file.
    bool Finish(std::string* error);
    Timings Measured() const;
    // The display frame after the last one in the file.
    std::int64_t Frames() const { return nextFrame_; }
    // The first display frame in the file (the span's), and whether the show
    // reached it.
    std::int64_t FirstFrame() const { return spanStart_; }
    bool Started() const { return started_; }
    // Presents so far with something drawn since the present before.
    std::int64_t DrawnFrames() const { return drawnFrames_; }
    // Those in the file.
    std::int64_t DrawnInSpan() const { return started_ ? drawnFrames_ - span_.firstDrawn : 0; }
    // How far the recording is: display frames in the file against a frame
    // limit, else drawn frames in it.
    std::int64_t ProgressDone() const;

private:
    // A display frame on its way to the file: a picture still in the
    // grabber, or a repeat of the picture before it, which must wait for it.
    struct Pending {
        std::int64_t frame;
        bool picture;
    };

    void EndSoundWhenOver();
    double ShowSeconds() const;
    void ShowProgress(bool force);
    void HandOn(const std::uint8_t* bgra, std::int64_t frame);
    void HandOnRepeats();
    void RepeatUpTo(std::int64_t frame);
    void Drain();
    void Fail(const std::string& reason);

    using SteadyClock = std::chrono::steady_clock;

    VideoFile& file_;
    VirtualClock clock_;
    FrameGrabber grabber_;
    Progress* progress_;
    std::int64_t frameLimit_;
    Span span_;
    bool measure_;

    std::int64_t nextFrame_ = 0;  // the display frame after the last one handed on
    std::int64_t presented_ = 0;
    bool started_ = false;  // the span's first frame was presented
    bool ended_ = false;    // and its end was reached
    std::int64_t spanStart_ = 0;
    std::int64_t drawnFrames_ = 0;
    std::deque<Pending> pending_;
    bool contextGone_ = false;
    sound::PcmFormat sound_;
    std::int64_t soundLimit_ = -1;  // sample frames kept, with a frame limit
    std::int64_t soundEnd_ = -1;    // sample frame after the last one played
    bool soundEnded_ = false;
    bool interrupted_ = false;
    bool stopping_ = false;
    std::string lastBox_;
    std::string failure_;

    SteadyClock::time_point start_;
    SteadyClock::time_point lastPresentEnd_;
    SteadyClock::duration rendering_{};
    SteadyClock::duration readback_{};
};

}  // namespace telvo::record

#endif
