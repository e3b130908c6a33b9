// How much sound an SDL2 audio driver still holds once its callback has
// been given the last sample, and how long the kit's output waits for it.
// Both play SECONDS of a counter signal (frame n carries n in its two
// samples, never two zeros) at 44.1 kHz stereo, then silence. What the
// device really played (recorded from the sound server, or the disk
// driver's file) shows the last frame that arrived.
//
//   play_out_bench sdl SECONDS EXTRA_FRAMES
//       SDL directly, the kit's callback size: closes the device once the
//       callback has pulled EXTRA_FRAMES frames of silence after the
//       signal. Prints the driver, the frames pulled, how long the extra
//       frames took and how long SDL_CloseAudioDevice took.
//   play_out_bench kit SECONDS
//       the kit's SDL output: the signal written as 60000-byte buffers at
//       once, then closed as soon as the last buffer is reported played.
//       Prints how long after the signal's playing time (from the first
//       write) the last report came, and how long closing took.
#include "wave_output.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kRate = 44100;
constexpr Uint16 kCallbackFrames = 2048;

std::atomic<long> pulled{0};
long total = 0;
std::atomic<long long> lastRealPulledAtUs{0};

long long NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SDLCALL Pull(void*, Uint8* stream, int len)
{
    auto* out = reinterpret_cast<Sint16*>(stream);
    int frames = len / 4;
    long n = pulled.load();
    for (int i = 0; i < frames; ++i, ++n) {
        if (n < total) {
            out[2 * i] = Sint16(n & 0xFFFF);
            out[2 * i + 1] = Sint16((n >> 16) + 1);
        } else {
            out[2 * i] = 0;
            out[2 * i + 1] = 0;
        }
    }
    long before = pulled.load();
    pulled.store(n);
    if (before < total && n >= total)
        lastRealPulledAtUs.store(NowUs());
}

}  // namespace

int RunSdl(double seconds, long extra)
{
    total = long(seconds * kRate);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = &Pull;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::fprintf(stderr, "SDL_OpenAudioDevice: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(device, 0);
    while (pulled.load() < total + extra)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    long long before = NowUs();
    long atClose = pulled.load();
    SDL_CloseAudioDevice(device);
    long long closed = NowUs();
    std::printf("driver=%s callback_frames=%d total=%ld extra=%ld pulled_at_close=%ld extra_took_ms=%.1f "
                "close_ms=%.1f\n",
                SDL_GetCurrentAudioDriver(), int(have.samples), total, extra, atClose,
                (before - lastRealPulledAtUs.load()) / 1000.0, (closed - before) / 1000.0);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

int RunKit(double seconds)
{
    std::vector<Uint8> signal(std::size_t(seconds * kRate) * 4);
    auto* frames = reinterpret_cast<Sint16*>(signal.data());
    for (long n = 0; n < long(signal.size() / 4); ++n) {
        frames[2 * n] = Sint16(n & 0xFFFF);
        frames[2 * n + 1] = Sint16((n >> 16) + 1);
    }
    std::unique_ptr<telvo::sound::AudioSystem> system = telvo::sound::NewPlatformAudioSystem();
    if (!system->Start()) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        return 1;
    }
    std::unique_ptr<telvo::sound::WaveOutput> output = system->NewOutput();
    std::mutex mutex;
    std::condition_variable allPlayed;
    int left = 0;
    long long lastDoneUs = 0;
    telvo::sound::PcmFormat format;
    format.rate = kRate;
    format.channels = 2;
    long long opening = NowUs();
    if (!output->Open(format, [&](const telvo::sound::WaveBuffer&) {
            std::lock_guard<std::mutex> lock(mutex);
            if (--left == 0) {
                lastDoneUs = NowUs();
                allPlayed.notify_all();
            }
        })) {
        std::fprintf(stderr, "cannot open the output: %s\n", SDL_GetError());
        return 1;
    }
    long long opened = NowUs();
    std::size_t chunk = 60000;
    {
        std::lock_guard<std::mutex> lock(mutex);
        left = int((signal.size() + chunk - 1) / chunk);
    }
    long long written = NowUs();
    for (std::size_t at = 0, slot = 0; at < signal.size(); at += chunk, ++slot) {
        telvo::sound::WaveBuffer buffer;
        buffer.data = signal.data() + at;
        buffer.bytes = std::min(chunk, signal.size() - at);
        buffer.slot = int(slot);
        output->Write(buffer);
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        allPlayed.wait(lock, [&] { return left == 0; });
    }
    long long closing = NowUs();
    output->Close();
    long long closed = NowUs();
    double playing = 1000.0 * double(signal.size() / 4) / kRate;
    std::printf("driver=%s open_ms=%.1f last_report_after_playing_ms=%.1f close_ms=%.1f\n", SDL_GetCurrentAudioDriver(),
                (opened - opening) / 1000.0, (lastDoneUs - written) / 1000.0 - playing, (closed - closing) / 1000.0);
    output.reset();
    system->Stop();
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "sdl") == 0)
        return RunSdl(std::atof(argv[2]), std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "kit") == 0)
        return RunKit(std::atof(argv[2]));
    std::fprintf(stderr, "usage: play_out_bench sdl SECONDS EXTRA_FRAMES\n       play_out_bench kit SECONDS\n");
    return 2;
}
