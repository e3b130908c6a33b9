// The MPEG audio decoder of the kit: libmpg123 fed from the kit's own input
// buffer, decoding one frame at a time into 16-bit PCM at the stream's own
// rate and channel count.
#ifndef TELVO_SOUND_MPEG_DECODER_H
#define TELVO_SOUND_MPEG_DECODER_H

#include "wave_output.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace telvo::sound {

// How far past any ID3v2 tags (which are skipped whole, whatever their size)
// the first frame header may lie: enough for padding and foreign headers in
// front of the stream.
constexpr long kMaxLeadingJunk = 1L << 20;

class MpegDecoder {
public:
    enum class Result {
        Ok,         // a header was found / a frame was decoded
        NeedMore,   // feed more input
        NoStream,   // no frame header where one was expected, or the track ended
        Refused,    // the decoder cannot produce the stream's format
        BadFrame,   // a frame did not decode (lost sync, broken data)
        NewFormat,  // the output format changed inside the stream
    };

    // Null when the decoder cannot be set up.
    static std::unique_ptr<MpegDecoder> Create();
    ~MpegDecoder();

    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // Appends input; the bytes are copied.
    bool Feed(const std::uint8_t* data, std::size_t bytes);

    // Looks for the first frame and reports the stream's format. After Ok the
    // format is fixed: later frames of another channel count are converted to
    // it, frames of another rate end the stream (NewFormat or BadFrame).
    Result FindFormat(PcmFormat* format);

    // Decodes the next frame. On Ok, *pcm points to `*bytes` bytes that stay
    // valid until the next call (*bytes may be 0 for a frame without output).
    Result DecodeFrame(const std::uint8_t** pcm, std::size_t* bytes);

private:
    struct Handle;
    explicit MpegDecoder(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
    PcmFormat format_;
};

}  // namespace telvo::sound

#endif
