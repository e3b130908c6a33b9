/*
 * Copies the packets of several picture files and one sound file into a new container without
 * encoding again. Join::Run checks that the pieces line up, opens the sound and the first piece,
 * then creates the output, whose streams take their codec parameters from those two inputs. A
 * merge loop then writes whichever waiting packet is decoded earlier and fetches its successor
 * through NextSound or NextPicture, which opens the next piece when one runs out. Both return
 * false at the end as well as on failure, so `error` must start empty: text in it is what tells
 * the two apart.
 */
#include "segment_join.h"

#include "av_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <memory>

namespace telvo::record {
namespace {

using Packet = AvPtr<AVPacket>;

// One file read: its one stream of the kind asked for.
class Input {
public:
    // Also right when Open failed or was not called: closing accepts a context that is still null.
    ~Input() { avformat_close_input(&ctx_); }

    bool Open(const std::string& path, AVMediaType type, std::string* error)
    {
        path_ = path;
        int r = avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr);
        if (r >= 0)
            r = avformat_find_stream_info(ctx_, nullptr);
        // From here `r` is no longer just a status: on success it is the index of the chosen
        // stream, used below.
        if (r >= 0)
            r = av_find_best_stream(ctx_, type, -1, -1, nullptr, 0);
        if (r < 0) {
            *error = "cannot read " + path + ": " + AvError(r);
            return false;
        }
        stream_ = ctx_->streams[r];
        return true;
    }

    // The next packet of the stream; false at the end, and on an error
    // with `error` set.
    bool Read(AVPacket* packet, std::string* error)
    {
        for (;;) {
            int r = av_read_frame(ctx_, packet);
            if (r == AVERROR_EOF)
                return false;
            if (r < 0) {
                *error = "cannot read " + path_ + ": " + AvError(r);
                return false;
            }
            if (packet->stream_index == stream_->index)
                return true;
            // The packet is filled again on the next turn, so the data of a foreign stream is
            // released first or it would leak.
            av_packet_unref(packet);
        }
    }

    AVStream* Stream() const { return stream_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    AVFormatContext* ctx_ = nullptr;
    AVStream* stream_ = nullptr;
};

// The output stream has a single set of codec parameters, copied from the first piece, and a
// decoder is set up from it for the whole file. A later piece must therefore match it byte for
// byte. The sizes are compared first, so memcmp gets equal lengths and is skipped when there is no
// extradata.
bool SameExtradata(const AVCodecParameters* a, const AVCodecParameters* b)
{
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height &&
           a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, std::size_t(a->extradata_size)) == 0);
}

// One run of joining. It keeps references to the format, the pieces and the cancel function, so
// these must outlive it.
class Join {
public:
    Join(const std::string& out, const Format& format, int fps, std::int64_t soundEnd,
         const std::vector<JoinPiece>& pieces, const std::function<bool()>& cancelled)
        : out_(out), format_(format), fps_{1, fps}, soundEnd_(soundEnd), pieces_(pieces), cancelled_(cancelled)
    {
    }
    // After a complete run the file is already closed and `pb` null, which leaves just the context
    // to free; after an early return the file is closed here.
    ~Join()
    {
        if (ctx_) {
            if (ctx_->pb)
                avio_closep(&ctx_->pb);
            avformat_free_context(ctx_);
        }
    }

    bool Run(const std::string& sound, std::string* error)
    {
        if (pieces_.empty()) {
            *error = "no pictures to join";
            return false;
        }
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const JoinPiece& p = pieces_[i];
            // The first piece starts at 0, each later one where its predecessor ends, and none is
            // empty: 0 to 300 followed by 300 to 450 passes, 0 to 300 followed by 301 to 450 is
            // refused. The delay must be equal because NextPicture computes decoding times from it
            // across the cuts.
            if (p.firstFrame != (i == 0 ? 0 : pieces_[i - 1].endFrame) || p.endFrame <= p.firstFrame ||
                p.pictureDelay != pieces_[0].pictureDelay || p.pictureDelay < 0) {
                *error = "the pictures of " + p.path + " do not follow those before them";
                return false;
            }
        }
        // OpenOutput copies the parameters of both input streams, so it has to come last.
        if (!sound_.Open(sound, AVMEDIA_TYPE_AUDIO, error) || !OpenPiece(0, error) || !OpenOutput(error))
            return false;
        Packet audio(av_packet_alloc()), video(av_packet_alloc());
        nextSound_.reset(av_packet_alloc());
        if (!audio || !video || !nextSound_) {
            *error = "out of memory";
            return false;
        }
        // Fills the read-ahead before the first NextSound, which hands out the packet read earlier
        // and would otherwise report the end at once.
        soundAhead_ = sound_.Read(nextSound_.get(), error);
        bool haveAudio = error->empty() && NextSound(audio.get(), error);
        bool haveVideo = error->empty() && NextPicture(video.get(), error);
        // Written in the order of their decoding times, so that the muxer's
        // own interleaving has little to hold.
        while (error->empty() && (haveAudio || haveVideo)) {
            if (cancelled_()) {
                *error = "the show failed: interrupted";
                return false;
            }
            // The two times are in different units: a sound time of 48000 in 1/48000 s equals a
            // picture time of 60 in 1/60 s. On a tie the sound goes first; when one side has run
            // out, the other is written.
            bool soundFirst = haveAudio && (!haveVideo || av_compare_ts(audio->dts, audioOut_->time_base, video->dts,
                                                                        videoOut_->time_base) <= 0);
            AVPacket* packet = soundFirst ? audio.get() : video.get();
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // can be filled again below.
            int r = av_interleaved_write_frame(ctx_, packet);
            if (r < 0) {
                *error = "cannot write " + out_ + ": " + AvError(r);
                return false;
            }
            if (soundFirst)
                haveAudio = NextSound(audio.get(), error);
            else
                haveVideo = NextPicture(video.get(), error);
        }
        if (!error->empty())
            return false;
        int r = av_write_trailer(ctx_);
        // Closing flushes what is still buffered, so a write error may show up only here and
        // counts as a failure of the join.
        if (r >= 0)
            r = avio_closep(&ctx_->pb);
        if (r < 0) {
            *error = "cannot complete " + out_ + ": " + AvError(r);
            return false;
        }
        return true;
    }

private:
    bool OpenPiece(std::size_t i, std::string* error)
    {
        // Replacing the input closes the piece before. For the first piece there is no output
        // stream yet, hence nothing to compare with.
        piece_ = std::make_unique<Input>();
        if (!piece_->Open(pieces_[i].path, AVMEDIA_TYPE_VIDEO, error))
            return false;
        if (videoOut_ && !SameExtradata(videoOut_->codecpar, piece_->Stream()->codecpar)) {
            *error = "the pictures of " + pieces_[i].path + " were encoded unlike those before them";
            return false;
        }
        current_ = i;
        packets_ = 0;
        return true;
    }

    bool OpenOutput(std::string* error)
    {
        int r = avformat_alloc_output_context2(&ctx_, nullptr, format_.container, out_.c_str());
        if (r < 0 || !ctx_) {
            *error = std::string("no ") + format_.container + " muxer: " + AvError(r);
            return false;
        }
        // In the order and with the time bases of a file recorded in one
        // process: the pictures first, counted in display frames, then the
        // sound, counted in samples.
        videoOut_ = avformat_new_stream(ctx_, nullptr);
        audioOut_ = avformat_new_stream(ctx_, nullptr);
        if (!videoOut_ || !audioOut_ || avcodec_parameters_copy(videoOut_->codecpar, piece_->Stream()->codecpar) < 0 ||
            avcodec_parameters_copy(audioOut_->codecpar, sound_.Stream()->codecpar) < 0) {
            *error = "out of memory";
            return false;
        }
        // The tag belongs to the input's container; zero lets the muxer choose the one that fits
        // its own.
        videoOut_->codecpar->codec_tag = 0;
        // This is a request: writing the header may replace the time base, which is why packets
        // are rescaled to the stream's value afterwards. With a base of 1/1000 s, frame 90 at 60
        // fps becomes 1500.
        videoOut_->time_base = fps_;
        videoOut_->avg_frame_rate = av_inv_q(fps_);
        audioOut_->codecpar->codec_tag = 0;
        audioOut_->time_base = AVRational{1, audioOut_->codecpar->sample_rate};
        r = avio_open(&ctx_->pb, out_.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            *error = "cannot write " + out_ + ": " + AvError(r);
            return false;
        }
        AVDictionary* options = nullptr;
        if (std::strcmp(format_.container, "mp4") == 0)
            av_dict_set(&options, "movflags", "+faststart", 0);
        r = avformat_write_header(ctx_, &options);
        av_dict_free(&options);
        if (r < 0) {
            *error = "cannot write the file's header: " + AvError(r);
            return false;
        }
        return true;
    }

    // The sound's packets read one ahead: the last one lasts to the sound's
    // end. Its container may know that only to the millisecond, or as the
    // whole frame it decodes to, of which the end is dropped.
    bool NextSound(AVPacket* packet, std::string* error)
    {
        if (!soundAhead_)
            return false;
        av_packet_move_ref(packet, nextSound_.get());
        soundAhead_ = sound_.Read(nextSound_.get(), error);
        if (!error->empty())
            return false;
        // Done before the rescaling, while both values are in the input's time base: with an end
        // of 100000 and a last packet at 99328, the duration becomes 672. A missing time is the
        // smallest 64-bit number, so subtracting it would overflow.
        if (!soundAhead_ && soundEnd_ > packet->pts && packet->pts != AV_NOPTS_VALUE)
            packet->duration = soundEnd_ - packet->pts;
        av_packet_rescale_ts(packet, sound_.Stream()->time_base, audioOut_->time_base);
        packet->stream_index = audioOut_->index;
        packet->pos = -1;
        return true;
    }

    // The next picture in the show's order, its time stamps the show's:
    // display frames, moved so that each piece's first packet shows its
    // first frame.
    bool NextPicture(AVPacket* packet, std::string* error)
    {
        for (;;) {
            if (piece_->Read(packet, error))
                break;
            // The end of a piece counts as an end only if its number of packets is right; this
            // holds for the last piece too.
            if (!error->empty() || !PieceComplete(error))
                return false;
            if (current_ + 1 == pieces_.size())
                return false;
            if (!OpenPiece(current_ + 1, error))
                return false;
        }
        const JoinPiece& piece = pieces_[current_];
        AVRational in = piece_->Stream()->time_base;
        // Rounds to the nearest display frame, which undoes a container's coarser times: at 60
        // fps, frame 1 stored as 17 ms gives 1.02 and so 1.
        auto frames = [&](std::int64_t t) {
            return t == AV_NOPTS_VALUE
                       ? t
                       : av_rescale_q_rnd(t, in, fps_, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        };
        std::int64_t pts = frames(packet->pts);
        if (pts == AV_NOPTS_VALUE) {
            *error = piece.path + " holds a picture without its time";
            return false;
        }
        if (packets_ == 0) {
            if (!(packet->flags & AV_PKT_FLAG_KEY)) {
                *error = piece.path + " does not begin with a key frame";
                return false;
            }
            // A piece starting at frame 300 whose first packet has time 2 gets the offset 298, so
            // a later packet at 5 is shown at frame 303.
            offset_ = piece.firstFrame - pts;
        }
        // Each display frame is a packet, decoded a fixed number of frames
        // before it is shown, counted from the piece's first: its decoding
        // times are those of the encoder, which not every container keeps.
        packet->pts = pts + offset_;
        // With a delay of 2, a piece from 300 to 450 is decoded at 298 to 447 and the next begins
        // at 448, so the times rise by one across the cut. The first piece begins at -2.
        packet->dts = piece.firstFrame + packets_ - piece.pictureDelay;
        ++packets_;
        if (packet->pts < packet->dts) {
            *error = piece.path + " shows a picture before it is decoded";
            return false;
        }
        packet->duration = frames(packet->duration);
        av_packet_rescale_ts(packet, fps_, videoOut_->time_base);
        packet->stream_index = videoOut_->index;
        packet->pos = -1;
        return true;
    }

    // Every display frame of a piece is one packet: as many as it has frames.
    bool PieceComplete(std::string* error)
    {
        // The decoding times are counted, not read, so a packet too few or too many would leave a
        // gap or an overlap at the next piece.
        const JoinPiece& piece = pieces_[current_];
        if (packets_ != piece.endFrame - piece.firstFrame) {
            *error = piece.path + " holds " + std::to_string(packets_) + " pictures, not the " +
                     std::to_string(piece.endFrame - piece.firstFrame) + " of display frames " +
                     std::to_string(piece.firstFrame) + " to " + std::to_string(piece.endFrame - 1);
            return false;
        }
        return true;
    }

    std::string out_;
    const Format& format_;
    AVRational fps_;
    std::int64_t soundEnd_;
    const std::vector<JoinPiece>& pieces_;
    const std::function<bool()>& cancelled_;
    AVFormatContext* ctx_ = nullptr;
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    Input sound_;
    Packet nextSound_;
    // Whether nextSound_ holds a packet not yet handed out.
    bool soundAhead_ = false;
    std::unique_ptr<Input> piece_;
    std::size_t current_ = 0;
    // Packets handed on from the current piece; zero makes NextPicture check for a key frame and
    // set offset_ anew.
    std::int64_t packets_ = 0;
    std::int64_t offset_ = 0;
};

}  // namespace

bool JoinSegments(const std::string& out, const Format& format, int fps, const std::string& sound,
                  std::int64_t soundEnd, const std::vector<JoinPiece>& pieces, const std::function<bool()>& cancelled,
                  std::string* error)
{
    error->clear();
    // The libraries' warnings are for the user, their news of the work
    // (the index moved to the front) not.
    av_log_set_level(AV_LOG_WARNING);
    return Join(out, format, fps, soundEnd, pieces, cancelled).Run(sound, error);
}

}  // namespace telvo::record
