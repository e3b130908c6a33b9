// The sound kit's output in the browser: Web Audio, through an AudioWorklet
// at the stream's own rate (library_web_audio.js). The worklet plays on the
// browser's audio thread and reports each finished buffer by message; the
// program's one thread takes those reports whenever it looks at its message
// queue, and while the kit waits for the device.
//
// The kit waits for a free device buffer, and for the play-out, by asking a
// device to finish its oldest buffer (FinishOldest). Here the thread cannot
// block: it yields to the browser until the worklet reports that buffer
// played, for as long as the buffer can take to play and a grace period.
#include "audio_reports.h"
#include "wave_output.h"

#include <deque>
#include <emscripten.h>

extern "C" {
int telvo_audio_available(void);
int telvo_audio_query(void);
void telvo_audio_stop(void);
int telvo_audio_open(int rate, int channels);
int telvo_audio_running(int id);
void telvo_audio_write(int id, const void* data, int bytes, int slot);
int telvo_audio_take_done(int id);
void telvo_audio_close(int id);
}

namespace telvo::sound {
namespace {

constexpr double kGraceMs = 2000;

class WebWaveOutput final : public WaveOutput, public telvo::web::AudioReports {
public:
    ~WebWaveOutput() override { Close(); }

    bool Open(const PcmFormat& format, DoneHandler done) override
    {
        Close();
        if (format.rate <= 0 || format.channels < 1 || format.channels > 2)
            return false;
        id_ = telvo_audio_open(int(format.rate), format.channels);
        if (id_ == 0)
            return false;
        format_ = format;
        done_ = std::move(done);
        telvo::web::WatchAudio(this);
        return true;
    }

    void Write(const WaveBuffer& buffer) override
    {
        if (id_ == 0)
            return;
        pending_.push_back(buffer);
        telvo_audio_write(id_, buffer.data, int(buffer.bytes), buffer.slot);
    }

    void Close() override
    {
        if (id_ == 0)
            return;
        telvo::web::UnwatchAudio(this);
        telvo_audio_close(id_);
        id_ = 0;
        pending_.clear();
        done_ = nullptr;
    }

    bool FinishOldest() override
    {
        if (id_ == 0 || pending_.empty())
            return false;
        const WaveBuffer oldest = pending_.front();
        double limit = telvo::web::NowMsPrecise() + PlayingMs(QueuedBytes()) + kGraceMs;
        while (!pending_.empty() && pending_.front().data == oldest.data && pending_.front().slot == oldest.slot) {
            TakeReports();
            if (pending_.empty() || pending_.front().data != oldest.data || pending_.front().slot != oldest.slot)
                break;
            // A device that does not play (a context the browser keeps
            // suspended) is left to the kit's own stall guard.
            if (telvo::web::NowMsPrecise() > limit)
                return false;
            emscripten_sleep(4);
        }
        return true;
    }

    // Hands the worklet's reports to the kit, oldest first.
    void TakeReports() override
    {
        for (int slot; id_ != 0 && (slot = telvo_audio_take_done(id_)) >= 0;) {
            if (pending_.empty())
                continue;
            WaveBuffer played = pending_.front();
            pending_.pop_front();
            if (played.slot != slot)
                continue;  // never: the worklet plays in order
            if (done_)
                done_(played);
        }
    }

private:
    std::size_t QueuedBytes() const
    {
        std::size_t bytes = 0;
        for (const WaveBuffer& b : pending_)
            bytes += b.bytes;
        return bytes;
    }
    double PlayingMs(std::size_t bytes) const { return 1000.0 * double(bytes) / format_.BytesPerSecond(); }

    int id_ = 0;
    PcmFormat format_;
    DoneHandler done_;
    std::deque<WaveBuffer> pending_;
};

class WebAudioSystem final : public AudioSystem {
public:
    bool Start() override { return telvo_audio_available() != 0; }
    bool QueryOutputCaps() override { return telvo_audio_query() != 0; }
    std::unique_ptr<WaveOutput> NewOutput() override { return std::make_unique<WebWaveOutput>(); }
    void Stop() override { telvo_audio_stop(); }
};

}  // namespace

std::unique_ptr<AudioSystem> NewPlatformAudioSystem() { return std::make_unique<WebAudioSystem>(); }

}  // namespace telvo::sound
