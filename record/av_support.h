// What the recorder's uses of FFmpeg's libraries share: their objects owned
// by unique_ptr, and their error codes said in words.
#ifndef TELVO_RECORD_AV_SUPPORT_H
#define TELVO_RECORD_AV_SUPPORT_H

#include <memory>
#include <string>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace telvo::record {

struct AvDeleter {
    void operator()(AVAudioFifo* p) const;
    void operator()(AVCodecContext* p) const;
    void operator()(AVFrame* p) const;
    void operator()(AVPacket* p) const;
    void operator()(SwrContext* p) const;
    void operator()(SwsContext* p) const;
};
template <typename T>
using AvPtr = std::unique_ptr<T, AvDeleter>;

// av_strerror's text for `code`.
std::string AvError(int code);

}  // namespace telvo::record

#endif
