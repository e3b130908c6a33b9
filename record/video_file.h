// The video file a recording writes, through FFmpeg's libraries: the
// container and codecs follow the file name's extension. Pictures and sound
// are converted, encoded and written on a thread of the file's own, so the
// show goes on rendering meanwhile.
#ifndef TELVO_RECORD_VIDEO_FILE_H
#define TELVO_RECORD_VIDEO_FILE_H

#include "wave_output.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace telvo::record {

// What the file's encoding cost, in seconds of its thread's time.
struct EncodeTimes {
    double converting = 0;  // pictures to the codec's colours, sound to its samples
    double encoding = 0;    // the codecs and the container
};

class VideoFile {
public:
    struct Settings {
        std::string path;       // written to; the extension names the format
        std::string extension;  // "mp4", "mkv" or "webm"
        int width = 0;
        int height = 0;
        int fps = 0;
        // Pictures without loss: full colour resolution, lossless coding.
        bool lossless = false;
        // Without a picture track: the file holds the sound only.
        bool pictures = true;
        // Threads of the picture encoder and of the colour conversion, and
        // the memory for pictures on their way to the encoder; 0: what
        // suits a file that has the machine to itself.
        int threads = 0;
        std::size_t pictureMemory = 0;
    };

    // The extensions written, with what they hold, for the help text.
    static const char* Formats();
    // The extensions alone: ".mp4, .mkv or .webm".
    static std::string Extensions();
    static bool KnownExtension(const std::string& extension);

    // Creates the file. Null with `error` set when it cannot be made or no
    // encoder for its format is at hand.
    static std::unique_ptr<VideoFile> Create(const Settings& settings, std::string* error);
    virtual ~VideoFile() = default;

    // Adds the sound track. Before the first picture only.
    virtual bool AddSoundTrack(const sound::PcmFormat& format) = 0;

    // A buffer for one picture (width * height * 4 bytes), taken from a small
    // pool: waits while the encoder is that far behind.
    virtual std::vector<std::uint8_t> TakePictureBuffer() = 0;
    // The picture of display frame `frame`: BGRA, bottom row first.
    virtual void AddPicture(std::vector<std::uint8_t> bgra, std::int64_t frame) = 0;
    // Display frame `frame` shows the picture before it once more.
    virtual void RepeatPicture(std::int64_t frame) = 0;
    // Sound played from sample frame `at` on; silence fills what lies
    // between it and the sound before.
    virtual void AddSound(const std::uint8_t* pcm, std::size_t frames, std::int64_t at) = 0;
    // The sound track ends here: what is left of it is encoded and written
    // now, not only at the end of the file, so that the container gets it
    // in its place among the pictures. Sound added later is dropped.
    virtual void EndSound() = 0;

    // Encodes what is left and completes the file. False with `error` when
    // anything failed on the way.
    virtual bool Finish(std::string* error) = 0;
    // Stops and closes the file as it is (the caller removes it).
    virtual void Abandon() = 0;
    // Set once writing failed; the reason in `error`.
    virtual bool Failed(std::string* error) = 0;
    // Seconds the caller waited in TakePictureBuffer.
    virtual double WaitedSeconds() = 0;
    virtual EncodeTimes Times() = 0;

    // Once finished, what joining the file with others needs: how many
    // display frames the pictures' decoding runs ahead of their showing
    // (the encoder's reordering), and where the sound track ends, in its
    // stream's time base (-1 without one).
    virtual std::int64_t PictureDelay() = 0;
    virtual std::int64_t SoundEnd() = 0;
};

}  // namespace telvo::record

#endif
