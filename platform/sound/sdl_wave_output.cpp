// SDL2 audio behind the waveform-audio style interface. SDL pulls samples
// through a callback on its own audio thread; the callback drains the
// written buffers in order and reports each one as it is used up.
#include "wave_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace sound {
namespace {

// Samples per SDL callback: about 46 ms at 44.1 kHz, small against the
// kit's buffers, so a finished buffer is reported soon after it ran out.
constexpr Uint16 kCallbackFrames = 2048;

class SdlWaveOutput final : public WaveOutput {
public:
    ~SdlWaveOutput() override { Close(); }

    bool Open(const PcmFormat& format, DoneHandler done) override
    {
        Close();
        done_ = std::move(done);
        SDL_AudioSpec want{};
        want.freq = int(format.rate);
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(format.channels);
        want.samples = kCallbackFrames;
        want.callback = &SdlWaveOutput::Pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes,
        // so the buffers stay in the stream's own format.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0)
            return false;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Write(const WaveBuffer& buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Pending{buffer, 0});
    }

    void Close() override
    {
        if (device_ != 0) {
            // Joins SDL's audio thread: no callback runs after this.
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
    }

private:
    struct Pending {
        WaveBuffer buffer;
        std::size_t played;
    };

    static void SDLCALL Pull(void* self, Uint8* stream, int len)
    {
        static_cast<SdlWaveOutput*>(self)->Fill(stream, std::size_t(len));
    }

    void Fill(Uint8* out, std::size_t len)
    {
        while (len > 0) {
            WaveBuffer finished;
            bool done = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty())
                    break;
                Pending& front = queue_.front();
                std::size_t n = std::min(len, front.buffer.bytes - front.played);
                std::memcpy(out, front.buffer.data + front.played, n);
                front.played += n;
                out += n;
                len -= n;
                if (front.played == front.buffer.bytes) {
                    finished = front.buffer;
                    done = true;
                    queue_.pop_front();
                }
            }
            // Outside our lock: the handler takes the kit's own.
            if (done && done_)
                done_(finished);
        }
        if (len > 0)
            std::memset(out, 0, len);
    }

    SDL_AudioDeviceID device_ = 0;
    DoneHandler done_;
    std::mutex mutex_;
    std::deque<Pending> queue_;
};

class SdlAudioSystem final : public AudioSystem {
public:
    ~SdlAudioSystem() override { Stop(); }

    bool Start() override
    {
        if (!started_)
            started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return started_;
    }

    bool QueryOutputCaps() override
    {
        if (!started_)
            return false;
        if (SDL_GetNumAudioDevices(0) > 0)
            return true;
        // Some drivers list no devices but still offer a default output;
        // only an output that really opens counts.
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kCallbackFrames;
        SDL_AudioSpec have{};
        SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
        if (probe == 0)
            return false;
        SDL_CloseAudioDevice(probe);
        return true;
    }

    std::unique_ptr<WaveOutput> NewOutput() override { return std::make_unique<SdlWaveOutput>(); }

    void Stop() override
    {
        if (started_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            started_ = false;
        }
    }

private:
    bool started_ = false;
};

}  // namespace

std::unique_ptr<AudioSystem> NewSdlAudioSystem()
{
    return std::make_unique<SdlAudioSystem>();
}

std::unique_ptr<AudioSystem> NewPlatformAudioSystem()
{
    return NewSdlAudioSystem();
}

}  // namespace sound
