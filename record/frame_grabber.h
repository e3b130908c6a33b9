// Reads presented pictures back from the GL without stalling the renderer:
// each picture is read into a pixel-buffer object of a small ring and mapped
// only some presents later, when the GL has long finished the copy. A
// software renderer has drawn the picture into memory by the time it is read
// and has no pipeline to stall: its pictures are read at once, which is a
// plain copy there (its buffer-object path is a blit, many times slower).
#ifndef TELVO_RECORD_FRAME_GRABBER_H
#define TELVO_RECORD_FRAME_GRABBER_H

#include <cstdint>
#include <functional>

namespace telvo::record {

class FrameGrabber {
public:
    // Gets the pixels of a picture read `kLag` presents ago: BGRA, bottom
    // row first, width * 4 bytes a row; valid during the call only.
    using Ready = std::function<void(const std::uint8_t* bgra, std::int64_t tag)>;

    static constexpr int kLag = 2;

    FrameGrabber(int width, int height) : width_(width), height_(height) {}
    ~FrameGrabber() = default;  // the GL objects go with the context; Release() before

    // Starts reading the current read framebuffer; hands on the oldest
    // picture once more than kLag are on their way. False once reading
    // has failed.
    bool Grab(std::int64_t tag, const Ready& ready);
    // Whether pictures are read at once (a software renderer): then Read
    // takes the place of Grab, into the caller's memory, with no copy.
    bool ReadsAtOnce();
    void Read(std::uint8_t* bgra);
    // Hands on every picture still on its way, oldest first.
    void Drain(const Ready& ready);
    // Deletes the GL objects; the context must still be current.
    void Release();
    // A picture could not be read (no pixel-buffer objects, or a buffer did
    // not map).
    bool Failed() const { return failed_; }

private:
    bool Start();
    void HandOnOldest(const Ready& ready);

    int width_, height_;
    bool started_ = false;
    bool failed_ = false;
    static constexpr int kRing = kLag + 1;
    unsigned buffers_[kRing] = {};
    std::int64_t tags_[kRing] = {};
    int next_ = 0;     // ring slot the next picture goes to
    int waiting_ = 0;  // pictures read but not yet handed on
    bool direct_ = false;
};

}  // namespace telvo::record

#endif
