// The video file's own thread, and the picture buffers that go to it and
// back. Nothing here knows of FFmpeg: the thread runs the jobs it is given
// in their order, and stops running them at the first that fails.
#ifndef TELVO_RECORD_ENCODER_THREAD_H
#define TELVO_RECORD_ENCODER_THREAD_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace telvo::record {

// What the file is told to do, in the order it is told.
struct EncodeJob {
    enum Kind { kSoundTrack, kPicture, kRepeat, kSound, kEndSound, kFinish } kind;
    std::vector<std::uint8_t> data;  // the picture's or the sound's bytes
    std::int64_t at = 0;             // display frame, or sample frame of the sound
};

class EncoderThread {
public:
    // `run` does one job on the thread: false, with the reason, when it
    // failed. `done` gets every job once the thread is through with it, run
    // or passed over after a failure.
    using Run = std::function<bool(EncodeJob& job, std::string* error)>;
    using Done = std::function<void(EncodeJob& job)>;

    EncoderThread(Run run, Done done);
    ~EncoderThread() { Finish(); }
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    void Queue(EncodeJob job);
    // Runs every job queued, then the thread ends; returns when it has.
    void Finish();
    // Drops the jobs not yet begun and waits for the one under way.
    void Abandon();
    // Set once a job failed; its reason in `error`.
    bool Failed(std::string* error);

private:
    void Work();

    Run run_;
    Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<EncodeJob> jobs_;
    bool stopping_ = false;
    bool abandon_ = false;
    std::string error_;
    std::thread worker_;
};

// Buffers of one picture each: a few, within a memory budget, so that the
// renderer goes on while the encoder works through the repeats of a hold,
// and waits when the encoder is that far behind.
class PicturePool {
public:
    // As many buffers as fit in `memory`, within bounds (0: a budget fit
    // for a recording that has the machine to itself); none at all for
    // pictures of 0 bytes (a file without pictures).
    explicit PicturePool(std::size_t pictureBytes, std::size_t memory = 0);

    // A free buffer; waits while there is none.
    std::vector<std::uint8_t> Take();
    void Give(std::vector<std::uint8_t> buffer);
    // Seconds spent waiting in Take.
    double WaitedSeconds();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::vector<std::uint8_t>> free_;
    std::chrono::steady_clock::duration waited_{};
};

}  // namespace telvo::record

#endif
