/*
 * Decodes a whole file with libmpg123 into one byte vector: it restricts the output format, opens
 * the stream, notes its rate and channels, then reads to the end.
 */
#include "reference_decode.h"

#include <mpg123.h>

namespace testcommon {

bool DecodeWithMpg123(const std::string& path, Decoded* out, std::string* error)
{
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        *error = "mpg123_new failed";
        return false;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    // Clearing the formats first leaves 16-bit as the only encoding; rate 0 stands for every rate.
    mpg123_format_none(mh);
    mpg123_format2(mh, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        *error = "libmpg123 cannot open " + path;
        mpg123_delete(mh);
        return false;
    }
    // A stream without a frame has no format: it decodes to nothing.
    int encoding = 0;
    if (mpg123_getformat(mh, &out->rate, &out->channels, &encoding) != MPG123_OK)
        out->rate = out->channels = 0;
    unsigned char chunk[16384];
    for (;;) {
        std::size_t done = 0;
        int r = mpg123_read(mh, chunk, sizeof chunk, &done);
        // Appended before the result is checked, because the read that reports the end can still
        // deliver bytes.
        out->pcm.insert(out->pcm.end(), chunk, chunk + done);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            break;
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return true;
}

}  // namespace testcommon
