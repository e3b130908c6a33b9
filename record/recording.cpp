#include "recording.h"

#include "platform.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace telvo::record {
namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One line, however the text is broken.
std::string OneLine(const char* text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

}  // namespace

Recording::Recording(VideoFile& file, int fps, int width, int height, std::int64_t frameLimit, const Span& span,
                     bool measure, Progress* progress)
    : file_(file), clock_(fps), grabber_(width, height), progress_(progress), frameLimit_(frameLimit), span_(span),
      measure_(measure), start_(SteadyClock::now()), lastPresentEnd_(start_)
{
}

void Recording::Present(bool drawn)
{
    auto entered = SteadyClock::now();
    rendering_ += entered - lastPresentEnd_;
    if (contextGone_ || ended_)
        return;
    if (frameLimit_ > 0 && clock_.NextSlot() >= frameLimit_) {
        // A wait of the show ran past the last frame: the show is ended.
        RepeatUpTo(frameLimit_);
        if (!stopping_)
            PostQuitMessage(0);
        stopping_ = true;
        return;
    }

    std::string error;
    if (!stopping_ && file_.Failed(&error))
        Fail(error);
    bool last = frameLimit_ > 0 && clock_.NextSlot() + 1 >= frameLimit_;
    // The drawn frame that starts the next span: this one's ends before it.
    bool over = started_ && drawn && span_.endDrawn >= 0 && drawnFrames_ >= span_.endDrawn;
    if ((interrupted_ || !failure_.empty() || last || over) && !stopping_) {
        // The show ends its own way, from the queue, as after a close request.
        stopping_ = true;
        PostQuitMessage(0);
    }

    // The frames the display showed while the show waited (for the sound
    // device) repeat the last picture; this one fills the next.
    RepeatUpTo(clock_.NextSlot());
    if (over) {
        ended_ = true;
        ShowProgress(true);
        return;
    }
    std::int64_t frame = clock_.Present();
    ++presented_;
    std::int64_t drawnIndex = drawnFrames_;
    if (drawn)
        ++drawnFrames_;
    if (!started_) {
        // Before the span the frames go by; the whole show starts with its
        // first present, drawn or not.
        if (span_.firstDrawn > 0 && !(drawn && drawnIndex >= span_.firstDrawn)) {
            nextFrame_ = spanStart_ = frame + 1;
            EndSoundWhenOver();
            lastPresentEnd_ = SteadyClock::now();
            return;
        }
        started_ = true;
        spanStart_ = frame;
    }

    // Nothing drawn since the last present: the display shows the same
    // picture again, and reading it back would only cost time.
    if (span_.pictures && (drawn || frame == spanStart_)) {
        if (measure_)
            glFinish();  // the rendering's own time, apart from the read's
        auto read = SteadyClock::now();
        rendering_ += read - entered;
        if (grabber_.ReadsAtOnce()) {
            // Straight into the encoder's buffer.
            std::vector<std::uint8_t> buffer = file_.TakePictureBuffer();
            grabber_.Read(buffer.data());
            HandOnRepeats();
            file_.AddPicture(std::move(buffer), frame);
        } else {
            pending_.push_back(Pending{frame, true});
            if (!grabber_.Grab(frame, [this](const std::uint8_t* bgra, std::int64_t f) { HandOn(bgra, f); }))
                Fail("the pictures cannot be read back from the GL");
        }
        readback_ += SteadyClock::now() - read;
    } else if (span_.pictures) {
        pending_.push_back(Pending{frame, false});
        HandOnRepeats();
    }
    nextFrame_ = frame + 1;
    EndSoundWhenOver();
    ShowProgress(false);
    lastPresentEnd_ = SteadyClock::now();
}

bool Recording::DrawsNext() const
{
    return span_.pictures && !ended_ && drawnFrames_ >= span_.firstDrawn &&
           (span_.endDrawn < 0 || drawnFrames_ < span_.endDrawn);
}

void Recording::EndSoundWhenOver()
{
    if (!span_.sound)
        return;
    // The kit plays its stream once, and between two polls the device is
    // dry for a fraction of a second at most: a device silent for longer
    // has played the whole stream. The track ends there, so the container
    // gets its last packets in their place and not after all the pictures.
    constexpr std::int64_t kSilentSeconds = 5;
    if (soundEnded_ || soundEnd_ < 0 || sound_.rate <= 0)
        return;
    std::int64_t now = clock_.Now() / clock_.TicksPerSample(sound_.rate);
    if (now - soundEnd_ > kSilentSeconds * sound_.rate) {
        soundEnded_ = true;
        file_.EndSound();
    }
}

std::int64_t Recording::ProgressDone() const
{
    if (!started_)
        return 0;
    return frameLimit_ > 0 ? std::min(nextFrame_, frameLimit_) - spanStart_ : drawnFrames_ - span_.firstDrawn;
}

void Recording::ShowProgress(bool force)
{
    if (progress_)
        progress_->Update(ProgressDone(), ShowSeconds(), force);
}

double Recording::ShowSeconds() const
{
    double seconds = double(clock_.Now()) / double(clock_.TicksPerSecond());
    return frameLimit_ > 0 ? std::min(seconds, double(frameLimit_) / clock_.Fps()) : seconds;
}

void Recording::HandOn(const std::uint8_t* bgra, std::int64_t frame)
{
    HandOnRepeats();
    if (!pending_.empty() && pending_.front().picture && pending_.front().frame == frame)
        pending_.pop_front();
    std::vector<std::uint8_t> buffer = file_.TakePictureBuffer();
    std::memcpy(buffer.data(), bgra, buffer.size());
    file_.AddPicture(std::move(buffer), frame);
    HandOnRepeats();
}

void Recording::HandOnRepeats()
{
    while (!pending_.empty() && !pending_.front().picture) {
        file_.RepeatPicture(pending_.front().frame);
        pending_.pop_front();
    }
}

void Recording::RepeatUpTo(std::int64_t frame)
{
    if (!started_ || ended_)
        return;
    for (std::int64_t f = nextFrame_; span_.pictures && f < frame; ++f)
        pending_.push_back(Pending{f, false});
    nextFrame_ = std::max(nextFrame_, frame);
    HandOnRepeats();
}

void Recording::Drain()
{
    grabber_.Drain([this](const std::uint8_t* bgra, std::int64_t f) { HandOn(bgra, f); });
    // Pictures the grabber lost (it failed) leave their repeats behind.
    while (!pending_.empty()) {
        if (!pending_.front().picture)
            file_.RepeatPicture(pending_.front().frame);
        pending_.pop_front();
    }
}

void Recording::ContextEnding()
{
    if (contextGone_)
        return;
    auto start = SteadyClock::now();
    Drain();
    grabber_.Release();
    contextGone_ = true;
    readback_ += SteadyClock::now() - start;
}

int Recording::MessageBox(const char* text, const char* caption, unsigned type)
{
    // Answered with the default button: the first one.
    bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    if (progress_)
        progress_->Close();
    std::fprintf(stderr, "telvo-record: message box \"%s\": %s [%s]\n", caption, OneLine(text).c_str(),
                 yesNo ? "Yes" : "OK");
    lastBox_ = OneLine(text);
    return yesNo ? IDYES : IDOK;
}

bool Recording::OpenSound(const sound::PcmFormat& format)
{
    // Without its sound the device still plays in the show's time.
    if (!span_.sound)
        return true;
    sound_ = format;
    if (frameLimit_ > 0)
        soundLimit_ = frameLimit_ * format.rate / clock_.Fps();
    return file_.AddSoundTrack(format);
}

void Recording::Played(const std::uint8_t* pcm, std::size_t frames, std::int64_t at)
{
    if (!span_.sound)
        return;
    if (soundLimit_ >= 0)
        frames = std::size_t(std::clamp<std::int64_t>(soundLimit_ - at, 0, std::int64_t(frames)));
    if (frames > 0 && !soundEnded_) {
        file_.AddSound(pcm, frames, at);
        soundEnd_ = at + std::int64_t(frames);
    }
}

void Recording::Fail(const std::string& reason)
{
    if (failure_.empty())
        failure_ = reason;
}

bool Recording::Finish(std::string* error)
{
    if (!contextGone_)
        ContextEnding();
    // The display went on showing the last picture while the device played
    // out what it held.
    std::int64_t end = clock_.NextSlot();
    RepeatUpTo(frameLimit_ > 0 ? std::min(end, frameLimit_) : end);
    Drain();
    ShowProgress(true);
    if (progress_)
        progress_->Close();
    if (!failure_.empty()) {
        *error = failure_;
        file_.Abandon();
        return false;
    }
    return file_.Finish(error);
}

Timings Recording::Measured() const
{
    Timings t;
    t.rendering = Seconds(rendering_);
    t.readback = Seconds(readback_);
    t.waiting = file_.WaitedSeconds();
    t.encoder = file_.Times();
    t.total = Seconds(SteadyClock::now() - start_);
    return t;
}

}  // namespace telvo::record
