// SDL2 audio behind the waveform-audio style interface. SDL pulls samples
// through a callback on its own audio thread; the callback drains the
// written buffers in order and reports each one once the device has played
// it.
#include "sound_stats.h"
#include "wave_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

namespace telvo::sound {
namespace {

// Samples per SDL callback: about 46 ms at 44.1 kHz, small against the
// kit's buffers, so a finished buffer is reported soon after it ran out.
constexpr Uint16 kCallbackFrames = 2048;

// What the callback has been given is not yet played: the driver and the
// sound server behind it still hold some of it. Measured through
// PulseAudio (bench/sound/run_play_out.sh): a buffer reported done from
// inside the callback that copied its last byte lost its end when the kit
// closed the device on that report, 7 to 41 ms of it; closing once that
// callback had returned still lost up to 136 frames now and then, after
// SDL's own wait of two callbacks at close. So a buffer counts as played
// only once the callback has pulled this many callbacks' worth beyond its
// end; with that nothing was lost through PulseAudio, nor through ALSA's
// PulseAudio plugin. The disk and dummy drivers hand each callback's
// samples on at once and hold nothing.
constexpr int kHeldCallbacks = 3;

std::size_t HeldBytes(const SDL_AudioSpec& have)
{
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0))
        return 0;
    return std::size_t(kHeldCallbacks) * have.size;
}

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
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pulled_ = 0;
            held_ = HeldBytes(have);
        }
        SDL_PauseAudioDevice(device_, 0);
        // A device that has just started takes what it holds at once, as
        // fast as the callback gives it; were that the first buffer, the
        // device would be that far into it before it had played any, and
        // the next buffer would have to come that much sooner. So it fills
        // up on silence first. A device that does not start is left to the
        // kit's own stall guard.
        std::unique_lock<std::mutex> lock(mutex_);
        auto fill = std::chrono::milliseconds(long(1000.0 * double(held_) / format.BytesPerSecond()));
        started_.wait_for(lock, 2 * fill + std::chrono::milliseconds(200), [&] { return pulled_ >= held_; });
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
        sent_.clear();
    }

private:
    struct Pending {
        WaveBuffer buffer;
        std::size_t copied;
    };
    // A buffer wholly given to the device, not yet played: it ends at byte
    // `end` of everything the callback has pulled.
    struct Sent {
        WaveBuffer buffer;
        unsigned long long end;
    };

    static void SDLCALL Pull(void* self, Uint8* stream, int len)
    {
        static_cast<SdlWaveOutput*>(self)->Fill(stream, std::size_t(len));
    }

    void Fill(Uint8* out, std::size_t len)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::size_t filled = 0;
            while (filled < len && !queue_.empty()) {
                Pending& front = queue_.front();
                std::size_t n = std::min(len - filled, front.buffer.bytes - front.copied);
                std::memcpy(out + filled, front.buffer.data + front.copied, n);
                front.copied += n;
                filled += n;
                if (front.copied == front.buffer.bytes) {
                    sent_.push_back(Sent{front.buffer, pulled_ + filled});
                    queue_.pop_front();
                }
            }
            std::memset(out + filled, 0, len - filled);
            // Silence counts too: while the device plays it, what it still
            // held of the last buffer plays out.
            pulled_ += len;
        }
        started_.notify_all();
        for (;;) {
            WaveBuffer played;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (sent_.empty() || sent_.front().end + held_ > pulled_)
                    break;
                played = sent_.front().buffer;
                sent_.pop_front();
            }
            // Outside our lock: the handler takes the kit's own.
            if (done_)
                done_(played);
        }
    }

    SDL_AudioDeviceID device_ = 0;
    DoneHandler done_;
    std::mutex mutex_;
    std::condition_variable started_;
    std::deque<Pending> queue_;
    std::deque<Sent> sent_;
    unsigned long long pulled_ = 0;
    std::size_t held_ = 0;
};

// ALSA prints its own errors on stderr (eight lines when there is no sound
// card at all) before SDL can say anything; the kit's box says what went
// wrong. Its handler is set on the libasound SDL loads for its ALSA driver,
// found by name at run time, so that nothing of ALSA is needed to build.
class AlsaErrorsSilenced {
public:
    AlsaErrorsSilenced()
    {
        library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library_)
            setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
        if (setHandler_)
            setHandler_(&Ignore);
    }
    ~AlsaErrorsSilenced()
    {
        // Back to the library's own handler before it may be unloaded.
        if (setHandler_)
            setHandler_(nullptr);
        if (library_)
            dlclose(library_);
    }
    AlsaErrorsSilenced(const AlsaErrorsSilenced&) = delete;
    AlsaErrorsSilenced& operator=(const AlsaErrorsSilenced&) = delete;

private:
    using Handler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
    using SetHandler = int (*)(Handler);

    static void Ignore(const char*, int, const char*, int, const char*, ...) {}

    void* library_ = nullptr;
    SetHandler setHandler_ = nullptr;
};

// The kit's box names the failure in its own words; this line on stderr
// says what to do about it.
void SayNoOutput()
{
    std::fprintf(stderr, "telvo: no audio output found (%s); SDL_AUDIODRIVER=dummy runs the show silent\n",
                 SDL_GetError());
}

class SdlAudioSystem final : public AudioSystem {
public:
    ~SdlAudioSystem() override { Stop(); }

    bool Start() override
    {
        if (!started_) {
            alsa_ = std::make_unique<AlsaErrorsSilenced>();
            started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            if (!started_) {
                SayNoOutput();
                alsa_.reset();
            }
        }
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
        if (probe == 0) {
            SayNoOutput();
            return false;
        }
        SDL_CloseAudioDevice(probe);
        return true;
    }

    std::unique_ptr<WaveOutput> NewOutput() override { return std::make_unique<SdlWaveOutput>(); }

    void StreamFreed(const StreamReport& report) override { WriteSoundStats(report); }

    void Stop() override
    {
        if (started_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            started_ = false;
        }
        alsa_.reset();
    }

private:
    bool started_ = false;
    std::unique_ptr<AlsaErrorsSilenced> alsa_;
};

}  // namespace

std::unique_ptr<AudioSystem> NewPlatformAudioSystem() { return std::make_unique<SdlAudioSystem>(); }

}  // namespace telvo::sound
