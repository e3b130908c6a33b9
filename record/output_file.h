// The file itself, through FFmpeg's libraries, written as FFmpeg's muxing
// example writes one: a track for the pictures and one for the sound, each
// with its stream, its encoder, the one frame it is given, the time stamp
// of the next and what converts into the encoder's format. Used from one
// thread at a time (the encoder thread once it runs).
#ifndef TELVO_RECORD_OUTPUT_FILE_H
#define TELVO_RECORD_OUTPUT_FILE_H

#include "av_support.h"
#include "formats.h"
#include "video_file.h"
#include "wave_output.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

namespace telvo::record {

struct OutputTrack {
    AVStream* stream = nullptr;
    AvPtr<AVCodecContext> encoder;
    // What the encoder is given, filled anew each time: made writable
    // first, for the encoder may still hold the pixels or samples before.
    AvPtr<AVFrame> frame;
    AvPtr<AVPacket> packet;
    // The sound's time stamp of its next frame, in samples. Pictures carry
    // the number of the display frame that shows them.
    std::int64_t nextPts = 0;

    // Pictures: the picture read back (BGRA, bottom row first, its pixels
    // the caller's), and the conversion to the encoder's colours.
    AvPtr<AVFrame> input;
    AvPtr<SwsContext> scale;

    // Sound: the conversion to the encoder's samples (none when the
    // device's pass as they are), its output, and the queue that cuts the
    // sound into the encoder's frames.
    AvPtr<SwrContext> resample;
    AvPtr<AVFrame> resampled;
    AvPtr<AVAudioFifo> fifo;
};

class OutputFile {
public:
    using Settings = VideoFile::Settings;

    OutputFile(const Settings& settings, const Format& format) : settings_(settings), format_(format) {}
    ~OutputFile() { Close(); }

    // The container, the picture track and the file on disk.
    bool Open(std::string* error);
    // The sound track; before the header is written.
    bool OpenSound(const sound::PcmFormat& pcm, std::string* error);
    // Written before the first picture or sound.
    bool WriteHeader(std::string* error);

    bool Picture(const std::uint8_t* bgra, std::int64_t frame, std::string* error);
    // The last picture again, for display frame `frame`.
    bool Repeat(std::int64_t frame, std::string* error);
    bool Sound(const std::uint8_t* pcm, std::size_t bytes, std::int64_t at, std::string* error);
    // The rest of the sound and the encoder's delayed packets; sound given
    // later is dropped.
    bool EndSound(std::string* error);
    // Everything left, the trailer, and the file closed.
    bool Complete(std::string* error);
    bool Completed() const { return completed_; }
    // Closes the file as it stands.
    void Close();

    EncodeTimes Times();
    // As VideoFile's; read once the thread is done.
    std::int64_t PictureDelay() const { return pictureDelay_; }
    std::int64_t SoundEnd() const { return soundEnd_; }

private:
    bool OpenPictures(std::string* error);
    bool AddTrack(const char* encoder, OutputTrack* track, std::string* error);
    bool OpenEncoder(OutputTrack* track, std::string* error);
    bool SendPicture(std::int64_t frame, std::string* error);
    bool Resample(const std::uint8_t* pcm, int frames, std::string* error);
    bool EncodeSound(bool last, std::string* error);
    // Sends `frame` (null: the end of the track) to the track's encoder and
    // writes the packets it gives back.
    bool Encode(OutputTrack& track, AVFrame* frame, std::string* error);
    void AddTime(std::chrono::steady_clock::duration* total, std::chrono::steady_clock::time_point since);

    Settings settings_;
    const Format& format_;
    AVFormatContext* out_ = nullptr;
    OutputTrack video_;
    OutputTrack audio_;
    sound::PcmFormat pcm_;
    bool hasPicture_ = false;
    std::int64_t soundGiven_ = 0;  // device sample frames
    bool headerWritten_ = false;
    bool soundEnded_ = false;
    bool completed_ = false;
    std::int64_t pictureDelay_ = -1;
    std::int64_t soundEnd_ = -1;

    std::mutex timesMutex_;
    std::chrono::steady_clock::duration converting_{};
    std::chrono::steady_clock::duration encoding_{};
};

}  // namespace telvo::record

#endif
