// The output side of the sound kit, shaped like a waveform-audio device:
// opened in one PCM format, it takes whole buffers, plays them in the order
// they were written and reports each finished buffer from its own thread.
//
// The kit talks only to these interfaces. Each backend implements them from
// its own folder, for its system's sound; tests install a capturing
// implementation instead.
#ifndef TELVO_SOUND_WAVE_OUTPUT_H
#define TELVO_SOUND_WAVE_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace telvo::sound {

// Linear PCM, signed 16-bit native-endian samples, channels interleaved.
struct PcmFormat {
    long rate = 0;
    int channels = 0;

    int BytesPerFrame() const { return 2 * channels; }
    double BytesPerSecond() const { return double(rate) * BytesPerFrame(); }
    bool operator==(const PcmFormat& o) const { return rate == o.rate && channels == o.channels; }
    bool operator!=(const PcmFormat& o) const { return !(*this == o); }
};

// One buffer handed to the device. The caller owns the memory and must
// leave it untouched until the buffer is reported done.
struct WaveBuffer {
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    int slot = 0;  // the caller's own tag, handed back when it is done
};

class WaveOutput {
public:
    // Called on the output's thread once the buffer has been played.
    using DoneHandler = std::function<void(const WaveBuffer&)>;

    virtual ~WaveOutput() = default;

    // Starts the device in `format`. False when the device refuses it.
    virtual bool Open(const PcmFormat& format, DoneHandler done) = 0;
    // Queues a whole buffer behind those already written.
    virtual void Write(const WaveBuffer& buffer) = 0;
    // Stops at once. Buffers not yet played are dropped without being
    // reported; no handler runs after Close returns.
    virtual void Close() = 0;
    // For a device that plays in virtual time, which moves only when its
    // owner moves it: plays the oldest buffer not yet done to its end at
    // once, reports it done and returns true, so that a wait for the device
    // is a wait in that time. A device playing in real time returns false
    // and the caller waits for its report as usual.
    virtual bool FinishOldest() { return false; }
};

// What the kit tells of a stream when it frees it.
struct StreamReport {
    // How often the device ran out of buffers while the stream still had
    // sound: each one a gap in the sound.
    int underruns = 0;
};

// The audio system behind the devices: started once, asked for the first
// output's capabilities, and the maker of devices.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    // False when no output can be used at all.
    virtual bool Start() = 0;
    // False when the first output device does not answer.
    virtual bool QueryOutputCaps() = 0;
    virtual std::unique_ptr<WaveOutput> NewOutput() = 0;
    virtual void Stop() = 0;
    // A stream played on this system's devices has been freed, its sound
    // played out: for the backend's diagnostics (sound_stats.h).
    virtual void StreamFreed(const StreamReport&) {}
};

using AudioSystemFactory = std::function<std::unique_ptr<AudioSystem>()>;

// The audio system SSND_Init starts from now on; the platform's own by
// default. An empty factory restores the default.
void SetAudioSystemFactory(AudioSystemFactory factory);

// The backend's own audio system, defined by the backend the program links.
std::unique_ptr<AudioSystem> NewPlatformAudioSystem();

// Ends the program after a failure of the kit in error mode 1, once its box
// has been answered; it must not return. By default std::exit(0), as the
// program has always ended then; a program that runs the show for another
// end (the recorder) fails its own way. An empty one restores the default.
using ProgramEnd = std::function<void()>;
void SetProgramEnd(ProgramEnd end);

}  // namespace telvo::sound

#endif
