/*
 * Frees FFmpeg objects on behalf of AvPtr and turns FFmpeg error codes into text. Free calls that
 * take a double pointer null only the operator's own copy, which ends with the call.
 */
#include "av_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace telvo::record {

void AvDeleter::operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
void AvDeleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void AvDeleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void AvDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void AvDeleter::operator()(SwrContext* p) const { swr_free(&p); }
void AvDeleter::operator()(SwsContext* p) const { sws_freeContext(p); }

std::string AvError(int code)
{
    // av_strerror fills in a generic text even for a code it does not know.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace telvo::record
