#include "mpeg_decoder.h"

#include <mpg123.h>

namespace telvo::sound {

struct MpegDecoder::Handle {
    mpg123_handle* mh = nullptr;
    ~Handle()
    {
        if (mh) {
            mpg123_close(mh);
            mpg123_delete(mh);
        }
    }
};

std::unique_ptr<MpegDecoder> MpegDecoder::Create()
{
    auto handle = std::make_unique<Handle>();
    int err = MPG123_OK;
    handle->mh = mpg123_new(nullptr, &err);
    if (!handle->mh)
        return nullptr;
    mpg123_handle* mh = handle->mh;
    // Quiet: the kit reports only through its messages. No resync: a frame
    // that does not decode ends the stream instead of being skipped over, so
    // broken data is noticed. No gapless trimming: every decoded sample is
    // played, as the frames carry it.
    // No resampling: the device runs at the first frame's rate, and a part
    // of the stream at another rate is not played at a wrong speed or
    // converted crudely but ends the stream.
    bool ok = mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC | MPG123_SKIP_ID3V2, 0) == MPG123_OK &&
              mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS | MPG123_AUTO_RESAMPLE, 0) == MPG123_OK &&
              mpg123_param(mh, MPG123_RESYNC_LIMIT, kMaxLeadingJunk, 0) == MPG123_OK &&
              mpg123_format_none(mh) == MPG123_OK &&
              mpg123_format2(mh, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
              mpg123_open_feed(mh) == MPG123_OK;
    if (!ok)
        return nullptr;
    return std::unique_ptr<MpegDecoder>(new MpegDecoder(std::move(handle)));
}

MpegDecoder::MpegDecoder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

MpegDecoder::~MpegDecoder() = default;

bool MpegDecoder::Feed(const std::uint8_t* data, std::size_t bytes)
{
    return mpg123_feed(handle_->mh, data, bytes) == MPG123_OK;
}

MpegDecoder::Result MpegDecoder::FindFormat(PcmFormat* format)
{
    mpg123_handle* mh = handle_->mh;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    int r = mpg123_getformat(mh, &rate, &channels, &encoding);
    if (r == MPG123_NEED_MORE)
        return Result::NeedMore;
    if (r != MPG123_OK) {
        int code = mpg123_errcode(mh);
        return code == MPG123_BAD_OUTFORMAT || code == MPG123_BAD_RATE || code == MPG123_BAD_CHANNEL ? Result::Refused
                                                                                                     : Result::NoStream;
    }
    if (encoding != MPG123_ENC_SIGNED_16 || rate <= 0 || channels < 1 || channels > 2)
        return Result::Refused;
    // Fix the output to this format for the rest of the stream.
    if (mpg123_format_none(mh) != MPG123_OK || mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return Result::Refused;
    format_.rate = rate;
    format_.channels = channels;
    *format = format_;
    return Result::Ok;
}

MpegDecoder::Result MpegDecoder::DecodeFrame(const std::uint8_t** pcm, std::size_t* bytes)
{
    mpg123_handle* mh = handle_->mh;
    off_t frame = 0;
    unsigned char* audio = nullptr;
    std::size_t done = 0;
    *pcm = nullptr;
    *bytes = 0;
    int r = mpg123_decode_frame(mh, &frame, &audio, &done);
    switch (r) {
    case MPG123_OK:
        *pcm = audio;
        *bytes = done;
        return Result::Ok;
    case MPG123_NEED_MORE: return Result::NeedMore;
    case MPG123_NEW_FORMAT: {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate != format_.rate ||
            channels != format_.channels || encoding != MPG123_ENC_SIGNED_16)
            return Result::NewFormat;
        // Same format again (the first call after FindFormat may say so):
        // the frame's samples come with the next call.
        return Result::Ok;
    }
    case MPG123_DONE: return Result::NoStream;
    default: return Result::BadFrame;
    }
}

}  // namespace telvo::sound
