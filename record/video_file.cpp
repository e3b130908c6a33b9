/*
 * Puts a thread between the code that produces pictures and sound and the OutputFile that encodes
 * and writes them. Create finds the format, opens the file and starts the thread; the calls after
 * that become jobs, which Do carries out over there. A sound track has to be added before any
 * picture or sound, because the first such job has the header written. Finish queues a last job,
 * ends the thread and then closes the file, while Abandon does without that job.
 */
#include "video_file.h"

#include "encoder_thread.h"
#include "formats.h"
#include "output_file.h"

extern "C" {
#include <libavutil/log.h>
}

#include <optional>

namespace telvo::record {
namespace {

// The caller's side: what it is given becomes a job for the encoder thread,
// which writes the file; picture buffers go there and come back to the pool.
class ThreadedVideoFile final : public VideoFile {
public:
    ThreadedVideoFile(const Settings& settings, const Format& format)
        : file_(settings, format),
          pool_(settings.pictures ? std::size_t(settings.width) * settings.height * 4 : 0, settings.pictureMemory)
    {
    }

    bool Open(std::string* error)
    {
        if (!file_.Open(error))
            return false;
        // Started after the file has opened, since its jobs work on it. The second function
        // returns picture buffers to the pool; the data of other jobs did not come from there.
        thread_.emplace([this](EncodeJob& job, std::string* e) { return Do(job, e); },
                        [this](EncodeJob& job) {
                            if (job.kind == EncodeJob::kPicture)
                                pool_.Give(std::move(job.data));
                        });
        return true;
    }

    bool AddSoundTrack(const sound::PcmFormat& format) override
    {
        // A rate of 0 means that no track was added yet, so a second track is refused as well as a
        // late one.
        if (contentQueued_ || soundFormat_.rate != 0)
            return false;
        soundFormat_ = format;
        thread_->Queue(EncodeJob{EncodeJob::kSoundTrack, {}, 0});
        return true;
    }

    std::vector<std::uint8_t> TakePictureBuffer() override { return pool_.Take(); }

    void AddPicture(std::vector<std::uint8_t> bgra, std::int64_t frame) override
    {
        Queue(EncodeJob{EncodeJob::kPicture, std::move(bgra), frame});
    }

    void RepeatPicture(std::int64_t frame) override { Queue(EncodeJob{EncodeJob::kRepeat, {}, frame}); }

    void AddSound(const std::uint8_t* pcm, std::size_t frames, std::int64_t at) override
    {
        // The samples are copied because the job may run after the caller has reused its buffer.
        // The size depends on the track's format, so AddSoundTrack comes first: 1024 frames of
        // 16-bit stereo are 4096 bytes.
        std::size_t bytes = frames * std::size_t(soundFormat_.BytesPerFrame());
        Queue(EncodeJob{EncodeJob::kSound, std::vector<std::uint8_t>(pcm, pcm + bytes), at});
    }

    void EndSound() override { Queue(EncodeJob{EncodeJob::kEndSound, {}, 0}); }

    bool Finish(std::string* error) override
    {
        Queue(EncodeJob{EncodeJob::kFinish, {}, 0});
        thread_->Finish();
        file_.Close();
        std::string failure;
        // The thread may report no failure and the file still be incomplete; then the general text
        // stands in for a reason.
        if (thread_->Failed(&failure) || !file_.Completed()) {
            *error = failure.empty() ? "the file was not completed" : failure;
            return false;
        }
        return true;
    }

    void Abandon() override
    {
        thread_->Abandon();
        file_.Close();
    }

    bool Failed(std::string* error) override { return thread_->Failed(error); }
    double WaitedSeconds() override { return pool_.WaitedSeconds(); }
    EncodeTimes Times() override { return file_.Times(); }
    std::int64_t PictureDelay() override { return file_.PictureDelay(); }
    std::int64_t SoundEnd() override { return file_.SoundEnd(); }

private:
    void Queue(EncodeJob job)
    {
        contentQueued_ = true;
        thread_->Queue(std::move(job));
    }

    // On the encoder thread.
    bool Do(EncodeJob& job, std::string* error)
    {
        if (job.kind == EncodeJob::kSoundTrack)
            return file_.OpenSound(soundFormat_, error);
        // Asked for ahead of each job but the sound track, so the header comes first whichever job
        // starts the file, even kFinish with nothing recorded.
        if (!file_.WriteHeader(error))
            return false;
        switch (job.kind) {
        case EncodeJob::kPicture: return file_.Picture(job.data.data(), job.at, error);
        case EncodeJob::kRepeat: return file_.Repeat(job.at, error);
        case EncodeJob::kSound: return file_.Sound(job.data.data(), job.data.size(), job.at, error);
        case EncodeJob::kEndSound: return file_.EndSound(error);
        case EncodeJob::kFinish: return file_.Complete(error);
        case EncodeJob::kSoundTrack: break;
        }
        return false;
    }

    OutputFile file_;
    PicturePool pool_;
    sound::PcmFormat soundFormat_;  // set before the thread opens the track
    bool contentQueued_ = false;    // a picture or sound: the sound track comes too late
    // Last, so that it ends before what it works on goes.
    std::optional<EncoderThread> thread_;
};

}  // namespace

const char* VideoFile::Formats()
{
    // Built on the first call and kept, so the returned pointer stays valid.
    static const std::string text = [] {
        std::string t;
        for (const Format& f : kFormats) {
            std::string ext = std::string(".") + f.extension;
            // Pads to a column of seven characters: ".mp4" gets three spaces. An extension with
            // its dot must not exceed seven, as the unsigned difference would wrap.
            t += "  " + ext + std::string(7 - ext.size(), ' ') + f.said + "\n";
        }
        return t;
    }();
    return text.c_str();
}

std::string VideoFile::Extensions()
{
    std::string list;
    std::size_t n = std::size(kFormats);
    // Three entries read ".a, .b or .c", two read ".a or .b".
    for (std::size_t i = 0; i < n; ++i)
        list += (i == 0 ? "." : i + 1 < n ? ", ." : " or .") + std::string(kFormats[i].extension);
    return list;
}

bool VideoFile::KnownExtension(const std::string& extension) { return FindFormat(extension) != nullptr; }

std::unique_ptr<VideoFile> VideoFile::Create(const Settings& settings, std::string* error)
{
    const Format* format = FindFormat(settings.extension);
    if (!format) {
        *error = "unknown format ." + settings.extension;
        return nullptr;
    }
    // The codecs' statistics at the end are not for the user; their
    // warnings are.
    av_log_set_level(AV_LOG_WARNING);
    auto file = std::make_unique<ThreadedVideoFile>(settings, *format);
    if (!file->Open(error))
        return nullptr;
    return file;
}

}  // namespace telvo::record
