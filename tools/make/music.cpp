#include "music.h"

#include "mp3_writer.h"
#include "show_shape.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace telvo::make {
namespace {

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The piece's file, read through callbacks of ours: FFmpeg never sees its
// name, so no part of it is taken for a protocol ("concat:", "http:"), and
// a playlist format that would open other files or addresses is refused
// them (RefuseOpen).
int ReadFile(void* opaque, std::uint8_t* buffer, int size)
{
    int fd = *static_cast<int*>(opaque);
    for (;;) {
        ssize_t n = ::read(fd, buffer, std::size_t(size));
        if (n > 0)
            return int(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t SeekFile(void* opaque, std::int64_t offset, int whence)
{
    int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : AVERROR(errno);
    }
    off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// One of a demuxer's names ("mov,mp4,m4a,3gp,3g2,mj2"): the file's own
// extension where it is one of them, else the first.
std::string FormatName(const std::string& names, const std::string& path)
{
    std::string ext;
    std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        for (char c : path.substr(dot + 1))
            ext += char(std::tolower(static_cast<unsigned char>(c)));
    std::string first;
    for (std::size_t start = 0; start <= names.size();) {
        std::size_t end = std::min(names.find(',', start), names.size());
        std::string name = names.substr(start, end - start);
        if (first.empty())
            first = name;
        if (!ext.empty() && name == ext)
            return name;
        start = end + 1;
    }
    return first;
}

int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// One pass over the piece: its audio stream's frames, decoded. A packet
// that does not decode is passed over, as a player would; a piece none of
// whose packets decode is an error.
class AudioDecoder {
public:
    explicit AudioDecoder(const std::string& path)
    {
        // A constructor that throws runs no destructor: what it had
        // opened is closed here.
        try {
            Open(path);
        } catch (...) {
            Close();
            throw;
        }
    }

    ~AudioDecoder() { Close(); }

    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // The next frame, the decoder's own until the next call; null at the end.
    AVFrame* Next()
    {
        for (;;) {
            av_frame_unref(frame_);
            int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0 && frame_->nb_samples > 0) {
                ++decoded_;
                return frame_;
            }
            if (r == 0)
                continue;
            if (r == AVERROR_EOF)
                return End();
            if (r != AVERROR(EAGAIN)) {
                Bad(r);
                continue;
            }
            if (draining_)
                return End();
            r = av_read_frame(format_, packet_);
            if (r < 0) {
                // The end of the file, or a read error: what was read plays.
                if (r != AVERROR_EOF)
                    readError_ = r;
                avcodec_send_packet(codec_, nullptr);
                draining_ = true;
                continue;
            }
            if (packet_->stream_index == stream_) {
                r = avcodec_send_packet(codec_, packet_);
                if (r < 0 && r != AVERROR(EAGAIN))
                    Bad(r);
            }
            av_packet_unref(packet_);
        }
    }

    const AVCodecContext* Codec() const { return codec_; }
    std::string format;

private:
    void Open(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            throw MusicError(std::strerror(errno));
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            throw MusicError("not a file");
        if (st.st_size == 0)
            throw MusicError("empty file");
        constexpr int kBuffer = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        io_ = buffer ? avio_alloc_context(buffer, kBuffer, 0, &fd_, ReadFile, nullptr, SeekFile) : nullptr;
        if (!io_) {
            av_free(buffer);
            throw MusicError("out of memory");
        }
        format_ = avformat_alloc_context();
        if (!format_)
            throw MusicError("out of memory");
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->io_open = RefuseOpen;
        int r = avformat_open_input(&format_, nullptr, nullptr, nullptr);
        if (r < 0)  // format_ is freed by the failed open
            throw MusicError("not a sound file FFmpeg reads (" + AvError(r) + ")");
        r = avformat_find_stream_info(format_, nullptr);
        if (r < 0)
            throw MusicError("cannot read its streams (" + AvError(r) + ")");
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ == AVERROR_STREAM_NOT_FOUND)
            throw MusicError("has no audio stream");
        if (stream_ < 0 || !decoder)
            throw MusicError("its audio has no decoder in FFmpeg's libraries here");
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_ || avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0)
            throw MusicError("out of memory");
        r = avcodec_open2(codec_, decoder, nullptr);
        if (r < 0)
            throw MusicError("its audio decoder does not start (" + AvError(r) + ")");
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_)
            throw MusicError("out of memory");
        format = FormatName(format_->iformat->name, path) + " (" + decoder->name + ")";
    }

    void Close()
    {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        if (io_)
            av_freep(&io_->buffer);
        avio_context_free(&io_);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    AVFrame* End()
    {
        if (decoded_ == 0)
            throw MusicError("no audio in it decodes" +
                             (lastError_ ? " (" + AvError(lastError_) + ")" : std::string()) +
                             (readError_ ? " (" + AvError(readError_) + ")" : std::string()));
        return nullptr;
    }

    void Bad(int error)
    {
        lastError_ = error;
        // A stream that is noise from its start is not music: stop early
        // rather than read a large file through.
        if (decoded_ == 0 && ++badInARow_ > 500)
            throw MusicError("no audio in it decodes (" + AvError(error) + ")");
    }

    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    long decoded_ = 0;
    int badInARow_ = 0;
    int lastError_ = 0;
    int readError_ = 0;
};

struct GraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// The piece's copies, one source each, shaped into the show's soundtrack
// by one filter graph, and pulled out of it 44.1 kHz stereo float.
class Soundtrack {
public:
    Soundtrack(const std::string& path, int copies, double crossfade, const std::string& shaping) : path_(path)
    {
        AudioDecoder first(path);
        const AVCodecContext* c = first.Codec();
        AVChannelLayout layout{};
        if (c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&c->ch_layout) == 0)
            av_channel_layout_default(&layout, c->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &c->ch_layout);
        char layoutText[128] = {};
        av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
        av_channel_layout_uninit(&layout);
        const char* sampleFormat = av_get_sample_fmt_name(c->sample_fmt);
        if (!sampleFormat || c->sample_rate <= 0)
            throw MusicError("its audio has no sample format or rate");
        std::string args = "time_base=1/" + std::to_string(c->sample_rate) +
                           ":sample_rate=" + std::to_string(c->sample_rate) + ":sample_fmt=" + sampleFormat +
                           ":channel_layout=" + layoutText;

        graph_.reset(avfilter_graph_alloc());
        if (!graph_)
            throw MusicError("out of memory");
        // The graph runs on this thread; the photos have the others.
        graph_->nb_threads = 1;
        // The ends the description connects, freed however this ends.
        AVFilterInOut* outputs = nullptr;
        AVFilterInOut* inputs = nullptr;
        struct Ends {
            AVFilterInOut** a;
            AVFilterInOut** b;
            ~Ends()
            {
                avfilter_inout_free(a);
                avfilter_inout_free(b);
            }
        } ends{&outputs, &inputs};
        for (int i = 0; i < copies; ++i) {
            AVFilterContext* source = nullptr;
            std::string name = "in" + std::to_string(i);
            int r = avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), name.c_str(), args.c_str(),
                                                 nullptr, graph_.get());
            if (r < 0)
                throw MusicError("its audio's format (" + args + ") cannot be filtered: " + AvError(r));
            sources_.push_back(source);
            AVFilterInOut* io = avfilter_inout_alloc();
            if (!io)
                throw MusicError("out of memory");
            io->name = av_strdup(name.c_str());
            io->filter_ctx = source;
            io->pad_idx = 0;
            io->next = nullptr;
            AVFilterInOut** tail = &outputs;
            while (*tail)
                tail = &(*tail)->next;
            *tail = io;
        }
        int r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                             graph_.get());
        if (r < 0)
            throw MusicError("cannot make the filter graph's end: " + AvError(r));
        inputs = avfilter_inout_alloc();
        if (!inputs)
            throw MusicError("out of memory");
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        inputs->pad_idx = 0;
        inputs->next = nullptr;

        std::string description;
        const char kFormat[] = "aformat=sample_fmts=flt:sample_rates=44100:channel_layouts=stereo";
        for (int i = 0; i < copies; ++i)
            description += "[in" + std::to_string(i) + "]" + kFormat + "[c" + std::to_string(i) + "];";
        std::string last = "c0";
        for (int i = 1; i < copies; ++i) {
            std::string next = "x" + std::to_string(i);
            description += "[" + last + "][c" + std::to_string(i) + "]acrossfade=d=" + Number(crossfade) +
                           ":c1=qsin:c2=qsin[" + next + "];";
            last = next;
        }
        description += "[" + last + "]" + shaping + "," + kFormat + "[out]";
        r = avfilter_graph_parse_ptr(graph_.get(), description.c_str(), &inputs, &outputs, nullptr);
        if (r < 0)
            throw MusicError("cannot make the filter graph: " + AvError(r));
        r = avfilter_graph_config(graph_.get(), nullptr);
        if (r < 0)
            throw MusicError("cannot set up the filter graph: " + AvError(r));
        decoders_.resize(std::size_t(copies));
        ended_.assign(std::size_t(copies), false);
        fed_.assign(std::size_t(copies), 0);
        out_.reset(av_frame_alloc());
    }

    // The next frame of the soundtrack (flt, interleaved stereo), or null at
    // its end.
    AVFrame* Next(const StopFlag& stop)
    {
        for (;;) {
            stop.Check();
            av_frame_unref(out_.get());
            int r = av_buffersink_get_frame(sink_, out_.get());
            if (r >= 0)
                return out_.get();
            if (r == AVERROR_EOF)
                return nullptr;
            if (r != AVERROR(EAGAIN))
                throw MusicError("filtering failed: " + AvError(r));
            Feed();
        }
    }

private:
    // One frame more for the source the graph waits for: the one with the
    // most requests it could not meet, else the first still open. Each
    // copy is the piece decoded from its start anew.
    void Feed()
    {
        int want = -1;
        unsigned most = 0;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (ended_[i])
                continue;
            unsigned n = av_buffersrc_get_nb_failed_requests(sources_[i]);
            if (want < 0 || n > most) {
                want = int(i);
                most = n;
            }
        }
        if (want < 0)
            throw MusicError("the filter graph wants more than the piece has");
        auto& decoder = decoders_[std::size_t(want)];
        if (!decoder)
            decoder = std::make_unique<AudioDecoder>(path_);
        AVFrame* frame = decoder->Next();
        int r;
        if (frame) {
            frame->pts = fed_[std::size_t(want)];
            fed_[std::size_t(want)] += frame->nb_samples;
            r = av_buffersrc_add_frame_flags(sources_[std::size_t(want)], frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        } else {
            ended_[std::size_t(want)] = true;
            decoder.reset();
            r = av_buffersrc_add_frame(sources_[std::size_t(want)], nullptr);
        }
        if (r < 0)
            throw MusicError("filtering failed: " + AvError(r));
    }

    std::string path_;
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph_;
    std::vector<AVFilterContext*> sources_;
    AVFilterContext* sink_ = nullptr;
    std::vector<std::unique_ptr<AudioDecoder>> decoders_;
    std::vector<bool> ended_;
    std::vector<std::int64_t> fed_;
    std::unique_ptr<AVFrame, FrameDeleter> out_;
};

double MetadataNumber(const AVFrame* frame, const char* key, double otherwise)
{
    const AVDictionaryEntry* e = av_dict_get(frame->metadata, key, nullptr, 0);
    return e ? std::strtod(e->value, nullptr) : otherwise;
}

}  // namespace

void CheckMusic(const std::string& path)
{
    AudioDecoder decoder(path);
    decoder.Next();
}

MusicInfo ProbeMusic(const std::string& path, const StopFlag& stop)
{
    AudioDecoder decoder(path);
    MusicInfo info;
    info.format = decoder.format;
    info.rate = decoder.Codec()->sample_rate;
    info.channels = decoder.Codec()->ch_layout.nb_channels;
    std::int64_t samples = 0;
    int rate = info.rate;
    while (AVFrame* frame = decoder.Next()) {
        if ((samples & 0xFFFF) < frame->nb_samples)
            stop.Check();
        samples += frame->nb_samples;
        if (frame->sample_rate > 0)
            rate = frame->sample_rate;
    }
    if (rate <= 0)
        throw MusicError("its audio has no sample rate");
    info.seconds = double(samples) / rate;
    return info;
}

MusicReport MakeSoundtrack(const std::string& path, const MusicInfo& info, bool loop, bool normalize,
                           const std::string& mp3, const StopFlag& stop, const std::function<void(double)>& progress)
{
    MusicReport report;
    const double show = kShowSeconds;
    // The piece in the show: whole when it fits, cut at the show's end,
    // or looped until it reaches the end and cut there. A crossfade
    // takes at most a third of the piece; under a second there is no
    // loop worth hearing.
    if (info.seconds > show) {
        report.shape = MusicReport::Shape::kCut;
    } else if (loop && info.seconds >= 1.0) {
        report.shape = MusicReport::Shape::kLooped;
        report.crossfade = std::min(kCrossfadeSeconds, info.seconds / 3);
        // n copies overlap n - 1 times: n * L - (n - 1) * d >= show, with
        // one more for the resampler's rounding.
        report.copies = int(std::ceil((show - report.crossfade) / (info.seconds - report.crossfade))) + 1;
    } else {
        report.tooShortToLoop = loop;
    }
    const bool cut = report.shape != MusicReport::Shape::kWhole;
    const std::int64_t fade = std::int64_t(kFadeOutSeconds * kSampleRate);
    std::string shaping = "asetpts=N/SR/TB";
    if (cut)
        shaping += ",atrim=end_sample=" + std::to_string(kShowSamples) +
                   ",afade=t=out:start_sample=" + std::to_string(kShowSamples - fade) +
                   ":nb_samples=" + std::to_string(fade);
    const double expected = cut ? show : info.seconds;
    const int passes = normalize ? 2 : 1;
    auto tell = [&](int pass, std::int64_t samples) {
        if (progress)
            progress(std::min(1.0, (pass + double(samples) / kSampleRate / std::max(expected, 1.0)) / passes));
    };

    std::string ending;
    if (normalize) {
        // The first pass measures the soundtrack as it will be shaped: its
        // integrated loudness and true peak, which the scanner leaves in
        // each frame's metadata, the last frame's covering the whole.
        Soundtrack measure(path, report.copies, report.crossfade, shaping + ",ebur128=peak=true:metadata=1");
        double loudness = -70, peak = 0;
        std::int64_t samples = 0;
        while (AVFrame* frame = measure.Next(stop)) {
            loudness = MetadataNumber(frame, "lavfi.r128.I", loudness);
            peak = MetadataNumber(frame, "lavfi.r128.true_peak", peak);
            samples += frame->nb_samples;
            tell(0, samples);
        }
        report.normalized = true;
        report.loudness = loudness;
        // Silence and near-silence are not raised into noise.
        report.gain = std::clamp(kTargetLoudness - loudness, -40.0, 24.0);
        double peakAfter = peak > 0 ? 20 * std::log10(peak) + report.gain : -200;
        ending = ",volume=" + Number(report.gain) + "dB";
        if (peakAfter > kPeakCeiling) {
            report.limited = true;
            ending += ",alimiter=limit=" + Number(std::pow(10.0, kPeakCeiling / 20)) +
                      ":level=false:latency=true:attack=5:release=50";
        }
    }

    Soundtrack track(path, report.copies, report.crossfade, shaping + ending);
    Mp3Writer writer(mp3, 192);
    std::int64_t samples = 0;
    while (AVFrame* frame = track.Next(stop)) {
        writer.Write(reinterpret_cast<const float*>(frame->data[0]), frame->nb_samples);
        samples += frame->nb_samples;
        tell(passes - 1, samples);
    }
    writer.Finish();
    report.seconds = double(samples) / kSampleRate;
    return report;
}

}  // namespace telvo::make
