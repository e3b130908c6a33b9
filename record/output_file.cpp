/*
 * Converts BGRA pictures and 16-bit sound, encodes them and writes both tracks into one container
 * file. Open comes first, then OpenSound if there is sound, then WriteHeader, since the header
 * describes the opened encoders. Pictures go through swscale into one reused frame; sound goes
 * through an optional resampler into a FIFO that EncodeSound cuts into encoder frames. Both end in
 * Encode, which hands packets to the muxer. Complete drains what each stage still holds and closes
 * the file; Close releases the muxer in any case.
 */
#include "output_file.h"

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
#include <cstring>

namespace telvo::record {

namespace {

using Clock = std::chrono::steady_clock;

// The colour conversion runs in slices on threads of its own: on one
// thread it would take longer than the encoding.
constexpr int kScaleThreads = 4;
// The sound encoder's frame where it takes any size.
constexpr int kAnySizeFrame = 4096;

// Returns false so that a check can end in `ok || OutOfMemory(error)`.
bool OutOfMemory(std::string* error)
{
    *error = "out of memory";
    return false;
}

// Both the scaler and the encoder ask here, so their formats agree. Lossless files keep colour at
// full resolution; the others halve it both ways.
AVPixelFormat PixelFormat(const VideoFile::Settings& s) { return s.lossless ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P; }

AvPtr<SwsContext> NewScaler(const VideoFile::Settings& s)
{
    // A setting of 2 gives 2 threads, 16 gives 4, and 0 gives 4.
    int threads = s.threads > 0 ? std::min(s.threads, kScaleThreads) : kScaleThreads;
    // The context is allocated bare and set up by options because the thread count has to be in
    // place before sws_init_context. Source and destination sizes are equal, so only the pixel
    // format changes.
    AvPtr<SwsContext> c(sws_alloc_context());
    if (!c)
        return nullptr;
    av_opt_set_int(c.get(), "srcw", s.width, 0);
    av_opt_set_int(c.get(), "srch", s.height, 0);
    av_opt_set_int(c.get(), "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(c.get(), "dstw", s.width, 0);
    av_opt_set_int(c.get(), "dsth", s.height, 0);
    av_opt_set_int(c.get(), "dst_format", PixelFormat(s), 0);
    av_opt_set_int(c.get(), "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
    av_opt_set_int(c.get(), "threads", threads, 0);
    if (sws_init_context(c.get(), nullptr, nullptr) < 0)
        return nullptr;
    return c;
}

}  // namespace

void OutputFile::Close()
{
    if (out_) {
        // Complete has already closed pb on success and left it null; it is still open here after
        // a failure or an early end. avformat_free_context frees the streams but not pb, so pb
        // goes first.
        if (out_->pb)
            avio_closep(&out_->pb);
        avformat_free_context(out_);
        out_ = nullptr;
    }
}

bool OutputFile::AddTrack(const char* encoder, OutputTrack* track, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) {
        *error = std::string("no ") + encoder + " encoder in this FFmpeg";
        return false;
    }
    track->encoder.reset(avcodec_alloc_context3(codec));
    // The stream belongs to out_, which must exist by now; the track only borrows the pointer, and
    // it is dead after Close.
    track->stream = avformat_new_stream(out_, nullptr);
    track->frame.reset(av_frame_alloc());
    track->packet.reset(av_packet_alloc());
    return (track->encoder && track->stream && track->frame && track->packet) || OutOfMemory(error);
}

bool OutputFile::OpenEncoder(OutputTrack* track, std::string* error)
{
    AVCodecContext* c = track->encoder.get();
    // Has to precede avcodec_open2: such containers keep the codec's setup data in their own
    // header, and the encoder produces that data when it opens.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, c->codec, nullptr);
    if (r < 0) {
        *error = std::string("cannot open the ") + c->codec->name + " encoder: " + AvError(r);
        return false;
    }
    // Copied only after opening, when the encoder has filled in its setup data and final
    // parameters.
    avcodec_parameters_from_context(track->stream->codecpar, c);
    // A wish only: avformat_write_header may choose another time base, which is why Encode
    // rescales each packet.
    track->stream->time_base = c->time_base;
    return true;
}

bool OutputFile::Open(std::string* error)
{
    // The container is named outright, so the path's extension does not choose it.
    int r = avformat_alloc_output_context2(&out_, nullptr, format_.container, settings_.path.c_str());
    if (r < 0 || !out_) {
        *error = std::string("no ") + format_.container + " muxer: " + AvError(r);
        return false;
    }
    if (settings_.pictures && !OpenPictures(error))
        return false;
    // Opening for writing truncates an existing file. The picture encoder is opened before this,
    // so its failure leaves the old file untouched.
    r = avio_open(&out_->pb, settings_.path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        *error = "cannot write " + settings_.path + ": " + AvError(r);
        return false;
    }
    return true;
}

bool OutputFile::OpenPictures(std::string* error)
{
    if (!AddTrack(format_.video, &video_, error))
        return false;
    AVCodecContext* c = video_.encoder.get();
    c->width = settings_.width;
    c->height = settings_.height;
    // One tick is one display frame, so a frame number serves as pts unchanged: at 60 fps, frame
    // 90 is shown at 1.5 seconds.
    c->time_base = AVRational{1, settings_.fps};
    c->framerate = AVRational{settings_.fps, 1};
    c->pix_fmt = PixelFormat(settings_);
    // What swscale's conversion gives: BT.601 colours in the video range.
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    c->thread_count = settings_.threads;
    // A key frame at least every two seconds, 120 frames at 60 fps, bounds how far a player has to
    // decode after a seek.
    c->gop_size = 2 * settings_.fps;
    // The private options differ by encoder and must be set before OpenEncoder. For x264 a
    // quantizer of 0 is lossless coding, while the CRF sets a quality.
    if (std::strcmp(format_.video, "libx264") == 0) {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, settings_.lossless ? "qp" : "crf", settings_.lossless ? "0" : "18", 0);
    } else {
        // VP9 at its realtime speed: its other speeds are many times
        // slower than the show.
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
        // Lossless coding has no quality to aim at: a CRF would ask for
        // quantizers it does not allow.
        av_opt_set(c->priv_data, settings_.lossless ? "lossless" : "crf", settings_.lossless ? "1" : "24", 0);
        // With a bit rate of 0 libvpx takes the CRF as constant quality; any other rate would act
        // as a cap on it.
        c->bit_rate = 0;
    }
    if (!OpenEncoder(&video_, error))
        return false;
    video_.stream->avg_frame_rate = c->framerate;

    AVFrame* f = video_.frame.get();
    f->width = settings_.width;
    f->height = settings_.height;
    f->format = c->pix_fmt;
    f->colorspace = c->colorspace;
    f->color_range = c->color_range;
    // Allocates from the size and format set above, so those must come first.
    if (av_frame_get_buffer(f, 0) < 0)
        return OutOfMemory(error);
    // This frame gets no pixel memory of its own: Picture points it at the caller's buffer for the
    // length of one conversion.
    video_.input.reset(av_frame_alloc());
    video_.scale = NewScaler(settings_);
    if (!video_.input || !video_.scale)
        return OutOfMemory(error);
    video_.input->width = settings_.width;
    video_.input->height = settings_.height;
    video_.input->format = AV_PIX_FMT_BGRA;
    // GL's rows run bottom up: start at the last row, step backwards.
    video_.input->linesize[0] = -settings_.width * 4;
    return true;
}

bool OutputFile::OpenSound(const sound::PcmFormat& pcm, std::string* error)
{
    pcm_ = pcm;
    if (!AddTrack(format_.audio, &audio_, error))
        return false;
    AVCodecContext* c = audio_.encoder.get();
    const AVCodec* codec = c->codec;
    int inRate = int(pcm.rate);
    c->sample_rate = inRate;
    // A null list means that the encoder states no limit. The list ends with 0. Sound at 44100 Hz
    // is not among the Opus rates, so that track runs at 48000 and needs the resampler.
    if (codec->supported_samplerates) {
        // Opus takes 48 kHz and a few lower rates only.
        bool offered = false;
        for (const int* r = codec->supported_samplerates; *r; ++r)
            offered = offered || *r == inRate;
        if (!offered)
            c->sample_rate = 48000;
    }
    av_channel_layout_default(&c->ch_layout, pcm.channels);
    // 16-bit samples where the codec takes them (FLAC: the track stays bit
    // for bit the device's sound); else its first format.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16)
            c->sample_fmt = AV_SAMPLE_FMT_S16;
    if (std::strcmp(format_.audio, "flac") != 0)
        c->bit_rate = pcm.channels > 1 ? 192000 : 96000;
    // One tick is one sample at the encoder's rate, which may differ from the device's.
    c->time_base = AVRational{1, c->sample_rate};
    if (!OpenEncoder(&audio_, error))
        return false;

    AVFrame* f = audio_.frame.get();
    // Known only now that the encoder is open. A frame_size of 0 means that it accepts any length.
    f->nb_samples = c->frame_size > 0 ? c->frame_size : kAnySizeFrame;
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
        return OutOfMemory(error);
    // Room for four frames is only a start, as the FIFO grows when more is written.
    audio_.fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, f->nb_samples * 4));
    if (!audio_.fifo)
        return OutOfMemory(error);

    // Leaving audio_.resample null is what tells Resample to write the samples straight to the
    // FIFO. AAC takes floating-point samples only, so it goes on to the converter even at an equal
    // rate.
    if (c->sample_fmt == AV_SAMPLE_FMT_S16 && c->sample_rate == inRate)
        return true;  // the device's samples as they are
    AVChannelLayout in;
    av_channel_layout_default(&in, pcm.channels);
    SwrContext* resample = nullptr;
    int r = swr_alloc_set_opts2(&resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &in, AV_SAMPLE_FMT_S16, inRate,
                                0, nullptr);
    av_channel_layout_uninit(&in);
    // Owned before the result is checked, so the failing path frees it too.
    audio_.resample.reset(resample);
    if (r < 0 || (r = swr_init(resample)) < 0) {
        *error = "cannot convert the sound: " + AvError(r);
        return false;
    }
    // Starts with no samples and no buffer; the first Resample call sees that it is too small and
    // allocates it.
    audio_.resampled.reset(av_frame_alloc());
    if (!audio_.resampled)
        return OutOfMemory(error);
    audio_.resampled->format = c->sample_fmt;
    audio_.resampled->sample_rate = c->sample_rate;
    return av_channel_layout_copy(&audio_.resampled->ch_layout, &c->ch_layout) == 0 || OutOfMemory(error);
}

bool OutputFile::WriteHeader(std::string* error)
{
    // Later calls do nothing. Tracks have to be added before the first, because the streams are
    // fixed once the header is out.
    if (headerWritten_)
        return true;
    AVDictionary* options = nullptr;
    // The index at the front: the file plays while it is still loading.
    if (std::strcmp(format_.container, "mp4") == 0)
        av_dict_set(&options, "movflags", "+faststart", 0);
    int r = avformat_write_header(out_, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, which stays ours
    // to free.
    av_dict_free(&options);
    if (r < 0) {
        *error = "cannot write the file's header: " + AvError(r);
        return false;
    }
    headerWritten_ = true;
    return true;
}

bool OutputFile::Picture(const std::uint8_t* bgra, std::int64_t frame, std::string* error)
{
    auto start = Clock::now();
    // The encoder may still hold a reference to the last picture's buffer. This moves the frame to
    // a buffer of its own in that case, so that the conversion does not overwrite a picture being
    // encoded.
    if (av_frame_make_writable(video_.frame.get()) < 0)
        return OutOfMemory(error);
    AVFrame* in = video_.input.get();
    // At 1280x720 linesize is -5120, so data[0] lies 5120 * 719 = 3,681,280 bytes in: the last row
    // in memory, which is the top of the picture.
    in->data[0] = const_cast<std::uint8_t*>(bgra) + std::size_t(-in->linesize[0]) * (settings_.height - 1);
    int r = sws_scale_frame(video_.scale.get(), video_.frame.get(), in);
    // The pixels are the caller's and may be reused after this call, so no pointer to them is
    // kept.
    in->data[0] = nullptr;
    if (r < 0) {
        *error = "cannot convert a picture: " + AvError(r);
        return false;
    }
    AddTime(&converting_, start);
    // From here on video_.frame holds a converted picture, which Repeat sends again without
    // converting.
    hasPicture_ = true;
    return SendPicture(frame, error);
}

bool OutputFile::Repeat(std::int64_t frame, std::string* error)
{
    // Nothing was shown yet: there is nothing to repeat.
    return !hasPicture_ || SendPicture(frame, error);
}

bool OutputFile::SendPicture(std::int64_t frame, std::string* error)
{
    auto start = Clock::now();
    // Only the time changes for a repeat. Frame numbers have to rise from call to call, as the
    // encoder reads them as timestamps.
    video_.frame->pts = frame;
    bool ok = Encode(video_, video_.frame.get(), error);
    AddTime(&encoding_, start);
    return ok;
}

bool OutputFile::Sound(const std::uint8_t* pcm, std::size_t bytes, std::int64_t at, std::string* error)
{
    // A file without sound, or one whose sound has ended, accepts the call and drops the data.
    if (!audio_.encoder || soundEnded_)
        return true;
    auto start = Clock::now();
    int frameBytes = pcm_.BytesPerFrame();
    // Bytes beyond the last whole sample frame are ignored.
    std::int64_t frames = std::int64_t(bytes) / frameBytes;
    std::int64_t skip = 0;
    // With 1000 frames given so far, 300 frames at 900 lose their first 100. A block that lies
    // wholly in the past is skipped entirely.
    if (at < soundGiven_)
        skip = std::min(frames, soundGiven_ - at);  // never overlaps; kept safe all the same
    bool ok = true;
    // A gap is filled to keep sound and picture in step: at 1500 after 1000 given frames, 500
    // frames of zeros go in, 2000 bytes for 16-bit stereo. Resample moves soundGiven_ on to `at`,
    // and the block then follows.
    if (at > soundGiven_) {
        std::vector<std::uint8_t> silence(std::size_t(at - soundGiven_) * frameBytes);
        ok = Resample(silence.data(), int(at - soundGiven_), error);
    }
    if (ok && frames > skip)
        ok = Resample(pcm + skip * frameBytes, int(frames - skip), error);
    AddTime(&converting_, start);
    start = Clock::now();
    ok = ok && EncodeSound(false, error);
    AddTime(&encoding_, start);
    return ok;
}

// The device's sound, in the encoder's format, into the FIFO; null flushes
// the resampler.
bool OutputFile::Resample(const std::uint8_t* pcm, int frames, std::string* error)
{
    // Counts the device's frames, not the resampled ones, because `at` in Sound is measured in
    // them. A flush adds 0.
    soundGiven_ += frames;
    AVAudioFifo* fifo = audio_.fifo.get();
    if (!audio_.resample) {
        // Interleaved 16-bit samples fill a single plane, whatever the channel count.
        void* planes[1] = {const_cast<std::uint8_t*>(pcm)};
        return av_audio_fifo_write(fifo, planes, frames) == frames || OutOfMemory(error);
    }
    // An upper bound that includes samples the resampler still holds back: 480 frames from 44100
    // to 48000 Hz make about 522, and the room may be larger.
    int room = swr_get_out_samples(audio_.resample.get(), frames);
    if (room <= 0)
        return room == 0 || (*error = "cannot convert the sound", false);
    AVFrame* out = audio_.resampled.get();
    if (room > out->nb_samples) {
        // Grown to the largest the device gave so far, then reused.
        av_frame_unref(out);
        // av_frame_unref cleared every field, so format, rate and layout are set again before the
        // buffer is allocated.
        out->format = audio_.encoder->sample_fmt;
        out->sample_rate = audio_.encoder->sample_rate;
        out->nb_samples = room;
        if (av_channel_layout_copy(&out->ch_layout, &audio_.encoder->ch_layout) < 0 || av_frame_get_buffer(out, 0) < 0)
            return OutOfMemory(error);
    }
    const std::uint8_t* in[1] = {pcm};
    // nb_samples stays the buffer's capacity; `made` may be smaller, and only that many samples go
    // to the FIFO. A null input makes swr_convert give up its delayed samples.
    int made = swr_convert(audio_.resample.get(), out->extended_data, room, pcm ? in : nullptr, frames);
    if (made < 0 || av_audio_fifo_write(fifo, reinterpret_cast<void**>(out->extended_data), made) != made) {
        *error = "cannot convert the sound";
        return false;
    }
    return true;
}

// Whole encoder frames from the FIFO; at the end also the rest.
bool OutputFile::EncodeSound(bool last, std::string* error)
{
    AVAudioFifo* fifo = audio_.fifo.get();
    AVFrame* f = audio_.frame.get();
    int frameSize = audio_.encoder->frame_size > 0 ? audio_.encoder->frame_size : kAnySizeFrame;
    // With frames of 1024 and 2500 samples waiting, two frames go out and 452 stay for the next
    // call. When `last` is set they leave as a short frame, which an encoder may accept only at
    // the end.
    while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
        // Whole before it is made writable: a copy gets a whole frame's room.
        f->nb_samples = frameSize;
        if (av_frame_make_writable(f) < 0)
            return OutOfMemory(error);
        f->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo));
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->extended_data), f->nb_samples);
        // Times come from the count of samples encoded, so they follow on without gaps: 0, 1024,
        // 2048.
        f->pts = audio_.nextPts;
        audio_.nextPts += f->nb_samples;
        if (!Encode(audio_, f, error))
            return false;
    }
    return true;
}

bool OutputFile::Encode(OutputTrack& track, AVFrame* frame, std::string* error)
{
    // A null frame starts the drain, after which the encoder takes no more input. The loop below
    // empties the encoder after each frame, so it is ready for the next one.
    int r = avcodec_send_frame(track.encoder.get(), frame);
    if (r < 0) {
        *error = std::string("encoding failed: ") + AvError(r);
        return false;
    }
    AVPacket* packet = track.packet.get();
    for (;;) {
        r = avcodec_receive_packet(track.encoder.get(), packet);
        // EAGAIN means that the encoder wants more input before it gives a packet; EOF means that
        // a drain is complete. Neither is a failure, and one frame may yield no packet or several.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            *error = std::string("encoding failed: ") + AvError(r);
            return false;
        }
        // Taken once, from the first picture packet with a dts, and before rescaling, so it counts
        // display frames. With pts 0 and dts -2 the delay is 2.
        if (&track == &video_ && pictureDelay_ < 0 && packet->dts != AV_NOPTS_VALUE)
            pictureDelay_ = packet->pts - packet->dts;
        // Matroska counts milliseconds, so frame 90 at 60 fps becomes 1500. soundEnd_ is taken
        // after this step and is therefore in the stream's time base.
        av_packet_rescale_ts(packet, track.encoder->time_base, track.stream->time_base);
        // (The FLAC encoder's last packet is empty: its news of the stream
        // for the header, no sound.)
        if (&track == &audio_ && packet->size > 0)
            soundEnd_ = std::max(soundEnd_, packet->pts + packet->duration);
        packet->stream_index = track.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank for the next round.
        // It may hold packets back to put both tracks in time order.
        r = av_interleaved_write_frame(out_, packet);
        if (r < 0) {
            *error = "cannot write " + settings_.path + ": " + AvError(r);
            return false;
        }
    }
}

bool OutputFile::EndSound(std::string* error)
{
    if (!audio_.encoder || soundEnded_)
        return true;
    // Set before the work, so that Complete's call after an earlier EndSound does nothing and a
    // failed end is not tried twice.
    soundEnded_ = true;
    auto start = Clock::now();
    // The stages are emptied in the order the sound passes them: resampler, FIFO, encoder.
    // Draining the encoder earlier would shut out the samples still ahead of it.
    bool ok = !audio_.resample || Resample(nullptr, 0, error);
    ok = ok && EncodeSound(true, error) && Encode(audio_, nullptr, error);
    AddTime(&encoding_, start);
    return ok;
}

bool OutputFile::Complete(std::string* error)
{
    bool ok = EndSound(error);
    auto start = Clock::now();
    // Brings out the pictures that the encoder held back; they must reach the muxer before the
    // trailer. A file without pictures has no encoder here.
    ok = ok && (!video_.encoder || Encode(video_, nullptr, error));
    if (ok) {
        // Needs a header written before it. It also writes the packets that the muxer still holds.
        int r = av_write_trailer(out_);
        // Closing here, not in Close, lets an error in writing the last buffered bytes count as a
        // failure.
        if (r >= 0)
            r = avio_closep(&out_->pb);
        if (r < 0) {
            *error = "cannot complete " + settings_.path + ": " + AvError(r);
            ok = false;
        }
    }
    AddTime(&encoding_, start);
    completed_ = ok;
    return ok;
}

void OutputFile::AddTime(Clock::duration* total, Clock::time_point since)
{
    // The clock is read before the lock is taken, so waiting for the lock is not counted.
    Clock::duration d = Clock::now() - since;
    std::lock_guard<std::mutex> lock(timesMutex_);
    *total += d;
}

EncodeTimes OutputFile::Times()
{
    // One lock covers both totals, so Times can be called while another thread is adding to them.
    std::lock_guard<std::mutex> lock(timesMutex_);
    return EncodeTimes{std::chrono::duration<double>(converting_).count(),
                       std::chrono::duration<double>(encoding_).count()};
}

}  // namespace telvo::record
