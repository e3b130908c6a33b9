#include "video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace record {
namespace {

struct Format {
    const char* extension;
    const char* container;
    const char* video;
    const char* audio;
};

// H.264 and AAC play nearly everywhere; Matroska keeps the sound lossless;
// WebM is what browsers take without patents.
constexpr Format kFormats[] = {
    {"mp4", "mp4", "libx264", "aac"},
    {"mkv", "matroska", "libx264", "flac"},
    {"webm", "webm", "libvpx-vp9", "libopus"},
};

const Format* FindFormat(const std::string& extension)
{
    for (const Format& f : kFormats)
        if (extension == f.extension)
            return &f;
    return nullptr;
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Pictures waiting for the encoder: enough for the renderer to go on while
// the encoder works through the repeats of a hold, within a memory budget.
constexpr std::size_t kPictureMemory = std::size_t(128) << 20;
constexpr int kMostPictureBuffers = 32;
constexpr int kScaleThreads = 4;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

class FfmpegVideoFile final : public VideoFile {
public:
    explicit FfmpegVideoFile(const Settings& settings) : settings_(settings) {}

    ~FfmpegVideoFile() override
    {
        Stop();
        CloseAll();
    }

    bool Open(std::string* error)
    {
        format_ = FindFormat(settings_.extension);
        if (!format_) {
            *error = "unknown format ." + settings_.extension;
            return false;
        }
        int r = avformat_alloc_output_context2(&out_, nullptr, format_->container, settings_.path.c_str());
        if (r < 0 || !out_) {
            *error = std::string("no ") + format_->container + " muxer: " + AvError(r);
            return false;
        }
        if (!OpenVideo(error))
            return false;
        r = avio_open(&out_->pb, settings_.path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            *error = "cannot write " + settings_.path + ": " + AvError(r);
            return false;
        }
        scale_ = NewScaler();
        packet_.reset(av_packet_alloc());
        if (!scale_ || !packet_) {
            *error = "out of memory";
            return false;
        }
        std::size_t pictureBytes = std::size_t(settings_.width) * settings_.height * 4;
        std::size_t buffers = std::clamp<std::size_t>(kPictureMemory / pictureBytes, 4, kMostPictureBuffers);
        for (std::size_t i = 0; i < buffers; ++i)
            pool_.emplace_back(pictureBytes);
        worker_ = std::thread([this] { Work(); });
        return true;
    }

    bool AddSoundTrack(const sound::PcmFormat& format) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (headerQueued_ || soundFormat_.rate != 0)
            return false;
        soundFormat_ = format;
        jobs_.push_back(Job{Job::kSoundTrack, {}, 0});
        wake_.notify_one();
        return true;
    }

    std::vector<std::uint8_t> TakePictureBuffer() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (pool_.empty()) {
            auto start = Clock::now();
            freed_.wait(lock, [&] { return !pool_.empty(); });
            waited_ += Clock::now() - start;
        }
        std::vector<std::uint8_t> buffer = std::move(pool_.back());
        pool_.pop_back();
        return buffer;
    }

    void AddPicture(std::vector<std::uint8_t> bgra, std::int64_t frame) override
    {
        Queue(Job{Job::kPicture, std::move(bgra), frame});
    }

    void RepeatPicture(std::int64_t frame) override { Queue(Job{Job::kRepeat, {}, frame}); }

    void AddSound(const std::uint8_t* pcm, std::size_t frames, std::int64_t at) override
    {
        std::size_t bytes = frames * std::size_t(soundFormat_.BytesPerFrame());
        Queue(Job{Job::kSound, std::vector<std::uint8_t>(pcm, pcm + bytes), at});
    }

    void EndSound() override { Queue(Job{Job::kEndSound, {}, 0}); }

    bool Finish(std::string* error) override
    {
        Queue(Job{Job::kFinish, {}, 0});
        Stop();
        bool ok = error_.empty() && finished_;
        CloseAll();
        if (!ok)
            *error = error_.empty() ? "the file was not completed" : error_;
        return ok;
    }

    void Abandon() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            abandon_ = true;
        }
        Stop();
        CloseAll();
    }

    bool Failed(std::string* error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_.empty())
            return false;
        *error = error_;
        return true;
    }

    double WaitedSeconds() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return Seconds(waited_);
    }

    EncodeTimes Times() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return EncodeTimes{Seconds(converting_), Seconds(encoding_)};
    }

private:
    struct Job {
        enum Kind { kSoundTrack, kPicture, kRepeat, kSound, kEndSound, kFinish } kind;
        std::vector<std::uint8_t> data;
        std::int64_t at;
    };

    void Queue(Job job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (job.kind == Job::kPicture || job.kind == Job::kRepeat || job.kind == Job::kSound)
            headerQueued_ = true;
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            wake_.notify_one();
        }
        if (worker_.joinable())
            worker_.join();
    }

    void Work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return !jobs_.empty() || stopping_ || abandon_; });
                if (abandon_ || jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            bool failedBefore;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                failedBefore = !error_.empty();
            }
            std::string error;
            if (!failedBefore && !Do(job, &error)) {
                std::lock_guard<std::mutex> lock(mutex_);
                error_ = error;
            }
            if (job.kind == Job::kPicture) {
                std::lock_guard<std::mutex> lock(mutex_);
                pool_.push_back(std::move(job.data));
                freed_.notify_one();
            }
            if (job.kind == Job::kFinish)
                return;
        }
    }

    bool Do(Job& job, std::string* error)
    {
        switch (job.kind) {
        case Job::kSoundTrack: return OpenAudio(error);
        case Job::kPicture: return WriteHeader(error) && Picture(job.data, job.at, error);
        case Job::kRepeat: return WriteHeader(error) && Repeat(job.at, error);
        case Job::kSound: return WriteHeader(error) && Sound(job.data, job.at, error);
        case Job::kEndSound: return WriteHeader(error) && FinishSound(error);
        case Job::kFinish: return WriteHeader(error) && Complete(error);
        }
        return false;
    }

    // The encoder named, and its stream in the file.
    const AVCodec* NewEncoder(const char* name, CodecPtr* context, AVStream** stream, std::string* error)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) {
            *error = std::string("no ") + name + " encoder in this FFmpeg";
            return nullptr;
        }
        context->reset(avcodec_alloc_context3(codec));
        *stream = avformat_new_stream(out_, nullptr);
        if (!*context || !*stream) {
            *error = "out of memory";
            return nullptr;
        }
        return codec;
    }

    bool OpenEncoder(AVCodecContext* c, const AVCodec* codec, AVStream* stream, std::string* error)
    {
        if (out_->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(c, codec, nullptr);
        if (r < 0) {
            *error = std::string("cannot open the ") + codec->name + " encoder: " + AvError(r);
            return false;
        }
        avcodec_parameters_from_context(stream->codecpar, c);
        stream->time_base = c->time_base;
        return true;
    }

    bool OpenVideo(std::string* error)
    {
        const AVCodec* codec = NewEncoder(format_->video, &video_, &videoStream_, error);
        if (!codec)
            return false;
        AVCodecContext* c = video_.get();
        c->width = settings_.width;
        c->height = settings_.height;
        c->time_base = AVRational{1, settings_.fps};
        c->framerate = AVRational{settings_.fps, 1};
        c->pix_fmt = PixelFormat();
        // What swscale's conversion gives: BT.601 colours in the video range.
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
        c->thread_count = 0;
        c->gop_size = 2 * settings_.fps;
        if (std::strcmp(format_->video, "libx264") == 0) {
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
            av_opt_set(c->priv_data, settings_.lossless ? "qp" : "crf", settings_.lossless ? "0" : "18", 0);
        } else {
            // VP9 at its realtime speed: its other speeds are many times
            // slower than the show.
            av_opt_set(c->priv_data, "deadline", "realtime", 0);
            av_opt_set(c->priv_data, "cpu-used", "8", 0);
            av_opt_set(c->priv_data, "row-mt", "1", 0);
            av_opt_set(c->priv_data, "crf", "24", 0);
            if (settings_.lossless)
                av_opt_set(c->priv_data, "lossless", "1", 0);
            c->bit_rate = 0;
        }
        if (!OpenEncoder(c, codec, videoStream_, error))
            return false;
        videoStream_->avg_frame_rate = c->framerate;
        return true;
    }

    bool OpenAudio(std::string* error)
    {
        const AVCodec* codec = NewEncoder(format_->audio, &audio_, &audioStream_, error);
        if (!codec)
            return false;
        AVCodecContext* c = audio_.get();
        int inRate = int(soundFormat_.rate);
        c->sample_rate = inRate;
        if (codec->supported_samplerates) {
            // Opus takes 48 kHz and a few lower rates only.
            bool offered = false;
            for (const int* r = codec->supported_samplerates; *r; ++r)
                offered = offered || *r == inRate;
            if (!offered)
                c->sample_rate = 48000;
        }
        av_channel_layout_default(&c->ch_layout, soundFormat_.channels);
        // 16-bit samples where the codec takes them (FLAC: the track stays
        // bit for bit the device's sound); else its first format.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S16)
                c->sample_fmt = AV_SAMPLE_FMT_S16;
        if (std::strcmp(format_->audio, "flac") != 0)
            c->bit_rate = soundFormat_.channels > 1 ? 192000 : 96000;
        c->time_base = AVRational{1, c->sample_rate};
        if (!OpenEncoder(c, codec, audioStream_, error))
            return false;
        audioFrameSize_ = c->frame_size > 0 ? c->frame_size : 4096;

        passThrough_ = c->sample_fmt == AV_SAMPLE_FMT_S16 && c->sample_rate == inRate;
        if (!passThrough_) {
            AVChannelLayout in;
            av_channel_layout_default(&in, soundFormat_.channels);
            int r = swr_alloc_set_opts2(&resample_, &c->ch_layout, c->sample_fmt, c->sample_rate, &in,
                                    AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
            av_channel_layout_uninit(&in);
            if (r < 0 || (r = swr_init(resample_)) < 0) {
                *error = "cannot convert the sound: " + AvError(r);
                return false;
            }
        }
        fifo_ = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, audioFrameSize_ * 4);
        if (!fifo_) {
            *error = "out of memory";
            return false;
        }
        return true;
    }

    bool WriteHeader(std::string* error)
    {
        if (headerWritten_)
            return true;
        AVDictionary* options = nullptr;
        // The index at the front: the file plays while it is still loading.
        if (std::strcmp(format_->container, "mp4") == 0)
            av_dict_set(&options, "movflags", "+faststart", 0);
        int r = avformat_write_header(out_, &options);
        av_dict_free(&options);
        if (r < 0) {
            *error = "cannot write the file's header: " + AvError(r);
            return false;
        }
        headerWritten_ = true;
        return true;
    }

    bool Picture(const std::vector<std::uint8_t>& bgra, std::int64_t frame, std::string* error)
    {
        auto start = Clock::now();
        FramePtr f(av_frame_alloc());
        if (!f) {
            *error = "out of memory";
            return false;
        }
        f->width = settings_.width;
        f->height = settings_.height;
        f->format = PixelFormat();
        f->colorspace = AVCOL_SPC_SMPTE170M;
        f->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(f.get(), 0) < 0) {
            *error = "out of memory";
            return false;
        }
        // GL's rows run bottom up: start at the last row, step backwards.
        FramePtr in(av_frame_alloc());
        if (!in) {
            *error = "out of memory";
            return false;
        }
        int stride = settings_.width * 4;
        in->width = settings_.width;
        in->height = settings_.height;
        in->format = AV_PIX_FMT_BGRA;
        in->data[0] = const_cast<std::uint8_t*>(bgra.data()) + std::size_t(stride) * (settings_.height - 1);
        in->linesize[0] = -stride;
        int r = sws_scale_frame(scale_, f.get(), in.get());
        if (r < 0) {
            *error = "cannot convert a picture: " + AvError(r);
            return false;
        }
        AddTime(&converting_, Clock::now() - start);
        last_ = std::move(f);
        return SendPicture(frame, error);
    }

    bool Repeat(std::int64_t frame, std::string* error)
    {
        if (!last_)
            return true;  // nothing was shown yet: there is nothing to repeat
        return SendPicture(frame, error);
    }

    bool SendPicture(std::int64_t frame, std::string* error)
    {
        auto start = Clock::now();
        // The encoder may keep the frame for its look-ahead: it gets its own
        // reference to the shared pixels.
        FramePtr f(av_frame_clone(last_.get()));
        if (!f) {
            *error = "out of memory";
            return false;
        }
        f->pts = frame;
        bool ok = Encode(video_.get(), videoStream_, f.get(), error);
        AddTime(&encoding_, Clock::now() - start);
        return ok;
    }

    bool Sound(const std::vector<std::uint8_t>& pcm, std::int64_t at, std::string* error)
    {
        if (!audio_ || soundEnded_)
            return true;
        auto start = Clock::now();
        bool ok = true;
        std::int64_t frames = std::int64_t(pcm.size()) / soundFormat_.BytesPerFrame();
        std::int64_t skip = 0;
        if (at < soundWritten_)
            skip = std::min(frames, soundWritten_ - at);  // never overlaps; kept safe all the same
        if (at > soundWritten_) {
            std::vector<std::uint8_t> silence(std::size_t(at - soundWritten_) * soundFormat_.BytesPerFrame());
            ok = Convert(silence.data(), int(at - soundWritten_), error);
        }
        if (ok && frames > skip)
            ok = Convert(pcm.data() + skip * soundFormat_.BytesPerFrame(), int(frames - skip), error);
        ok = ok && EncodeSound(false, error);
        AddTime(&encoding_, Clock::now() - start);
        return ok;
    }

    // Sound of the device's format into the codec's, into the FIFO.
    bool Convert(const std::uint8_t* pcm, int frames, std::string* error)
    {
        soundWritten_ += frames;
        if (passThrough_) {
            void* planes[1] = {const_cast<std::uint8_t*>(pcm)};
            return av_audio_fifo_write(fifo_, planes, frames) == frames || (*error = "out of memory", false);
        }
        int room = swr_get_out_samples(resample_, frames);
        if (room <= 0)
            return room == 0 || (*error = "cannot convert the sound", false);
        std::uint8_t** out = nullptr;
        if (av_samples_alloc_array_and_samples(&out, nullptr, audio_->ch_layout.nb_channels, room,
                                               audio_->sample_fmt, 0) < 0) {
            *error = "out of memory";
            return false;
        }
        const std::uint8_t* in[1] = {pcm};
        int made = swr_convert(resample_, out, room, pcm ? in : nullptr, frames);
        bool ok = made >= 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), made) == made;
        av_freep(&out[0]);
        av_freep(&out);
        if (!ok)
            *error = "cannot convert the sound";
        return ok;
    }

    // Encodes whole codec frames from the FIFO; at the end also the rest.
    bool EncodeSound(bool last, std::string* error)
    {
        while (av_audio_fifo_size(fifo_) >= audioFrameSize_ || (last && av_audio_fifo_size(fifo_) > 0)) {
            int n = std::min(audioFrameSize_, av_audio_fifo_size(fifo_));
            FramePtr f(av_frame_alloc());
            if (!f) {
                *error = "out of memory";
                return false;
            }
            f->nb_samples = n;
            f->format = audio_->sample_fmt;
            f->sample_rate = audio_->sample_rate;
            av_channel_layout_copy(&f->ch_layout, &audio_->ch_layout);
            if (av_frame_get_buffer(f.get(), 0) < 0) {
                *error = "out of memory";
                return false;
            }
            av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->data), n);
            f->pts = soundPts_;
            soundPts_ += n;
            if (!Encode(audio_.get(), audioStream_, f.get(), error))
                return false;
        }
        return true;
    }

    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error)
    {
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) {
            *error = std::string("encoding failed: ") + AvError(r);
            return false;
        }
        for (;;) {
            r = avcodec_receive_packet(codec, packet_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0) {
                *error = std::string("encoding failed: ") + AvError(r);
                return false;
            }
            av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            r = av_interleaved_write_frame(out_, packet_.get());
            if (r < 0) {
                *error = "cannot write " + settings_.path + ": " + AvError(r);
                return false;
            }
        }
    }

    // The rest of the sound, a short last frame included, and the codec's
    // delayed packets.
    bool FinishSound(std::string* error)
    {
        if (!audio_ || soundEnded_)
            return true;
        soundEnded_ = true;
        auto start = Clock::now();
        bool ok = !resample_ || Convert(nullptr, 0, error);
        ok = ok && EncodeSound(true, error) && Encode(audio_.get(), audioStream_, nullptr, error);
        AddTime(&encoding_, Clock::now() - start);
        return ok;
    }

    bool Complete(std::string* error)
    {
        bool ok = FinishSound(error);
        auto start = Clock::now();
        ok = ok && Encode(video_.get(), videoStream_, nullptr, error);
        if (ok) {
            int r = av_write_trailer(out_);
            if (r < 0) {
                *error = "cannot complete " + settings_.path + ": " + AvError(r);
                ok = false;
            }
        }
        if (ok) {
            int r = avio_closep(&out_->pb);
            if (r < 0) {
                *error = "cannot complete " + settings_.path + ": " + AvError(r);
                ok = false;
            }
        }
        AddTime(&encoding_, Clock::now() - start);
        finished_ = ok;
        return ok;
    }

    void AddTime(Clock::duration* total, Clock::duration d)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        *total += d;
    }

    void CloseAll()
    {
        if (out_) {
            if (out_->pb)
                avio_closep(&out_->pb);
            avformat_free_context(out_);
            out_ = nullptr;
        }
        video_.reset();
        audio_.reset();
        last_.reset();
        packet_.reset();
        if (scale_)
            sws_freeContext(scale_);
        scale_ = nullptr;
        swr_free(&resample_);
        if (fifo_)
            av_audio_fifo_free(fifo_);
        fifo_ = nullptr;
    }

    // The colour conversion, in slices on threads of its own: on one thread
    // it would take longer than the encoding.
    SwsContext* NewScaler() const
    {
        SwsContext* c = sws_alloc_context();
        if (!c)
            return nullptr;
        av_opt_set_int(c, "srcw", settings_.width, 0);
        av_opt_set_int(c, "srch", settings_.height, 0);
        av_opt_set_int(c, "src_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(c, "dstw", settings_.width, 0);
        av_opt_set_int(c, "dsth", settings_.height, 0);
        av_opt_set_int(c, "dst_format", PixelFormat(), 0);
        av_opt_set_int(c, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
        av_opt_set_int(c, "threads", kScaleThreads, 0);
        if (sws_init_context(c, nullptr, nullptr) < 0) {
            sws_freeContext(c);
            return nullptr;
        }
        return c;
    }

    AVPixelFormat PixelFormat() const { return settings_.lossless ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P; }

    Settings settings_;
    const Format* format_ = nullptr;

    // The worker's own, once it runs.
    AVFormatContext* out_ = nullptr;
    CodecPtr video_;
    CodecPtr audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwsContext* scale_ = nullptr;
    SwrContext* resample_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    PacketPtr packet_;
    FramePtr last_;
    bool passThrough_ = false;
    int audioFrameSize_ = 0;
    std::int64_t soundWritten_ = 0;  // device sample frames
    std::int64_t soundPts_ = 0;      // codec sample frames
    bool headerWritten_ = false;
    bool soundEnded_ = false;
    bool finished_ = false;
    std::thread worker_;

    // Shared with the caller, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable freed_;
    std::deque<Job> jobs_;
    std::vector<std::vector<std::uint8_t>> pool_;
    sound::PcmFormat soundFormat_;
    bool headerQueued_ = false;
    bool stopping_ = false;
    bool abandon_ = false;
    std::string error_;
    Clock::duration waited_{};
    Clock::duration converting_{};
    Clock::duration encoding_{};
};

}  // namespace

const char* VideoFile::Formats()
{
    return "  .mp4   H.264 video, AAC sound\n"
           "  .mkv   H.264 video, FLAC sound (the sound lossless)\n"
           "  .webm  VP9 video, Opus sound\n";
}

bool VideoFile::KnownExtension(const std::string& extension)
{
    return FindFormat(extension) != nullptr;
}

std::unique_ptr<VideoFile> VideoFile::Create(const Settings& settings, std::string* error)
{
    // The codecs' statistics at the end are not for the user; their
    // warnings are.
    av_log_set_level(AV_LOG_WARNING);
    auto file = std::make_unique<FfmpegVideoFile>(settings);
    if (!file->Open(error))
        return nullptr;
    return file;
}

}  // namespace record
