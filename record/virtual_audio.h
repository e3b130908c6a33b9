// The sound kit's output for a recording: a device that plays at the pace of
// the virtual clock and hands what it has played to a sink (the encoder).
#ifndef TELVO_RECORD_VIRTUAL_AUDIO_H
#define TELVO_RECORD_VIRTUAL_AUDIO_H

#include "virtual_clock.h"
#include "wave_output.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace telvo::record {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // The device opens in `format`; false refuses it.
    virtual bool OpenSound(const sound::PcmFormat& format) = 0;
    // `frames` sample frames that the device played starting `at` frames
    // after the recording's start. Between two calls the device was silent.
    virtual void Played(const std::uint8_t* pcm, std::size_t frames, std::int64_t at) = 0;
};

// The audio system the kit starts in a recording. Its devices play in
// `clock`'s time: a buffer written while the device is idle starts at once,
// one written while it plays starts when the one before ends, and each is
// done when the clock has passed its last sample. A wait of the kit for a
// free buffer moves the clock on to the end of the oldest one.
std::unique_ptr<sound::AudioSystem> NewVirtualAudioSystem(VirtualClock& clock, SoundSink& sink);

}  // namespace telvo::record

#endif
