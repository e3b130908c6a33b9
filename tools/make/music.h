// The soundtrack made of anyone's music through FFmpeg's libraries: decoded
// from whatever format they read, resampled to 44.1 kHz stereo, cut at the
// show's end with a fade-out, or repeated with crossfades to fill it,
// brought to -16 LUFS (EBU R128), and encoded by LAME.
#ifndef TELVO_MAKE_MUSIC_H
#define TELVO_MAKE_MUSIC_H

#include "stop_flag.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace telvo::make {

// Why the music cannot be used, in a few words.
struct MusicError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MusicInfo {
    double seconds = 0;  // as decoded
    std::string format;  // "ogg (vorbis)"
    int rate = 0, channels = 0;
};

constexpr double kFadeOutSeconds = 6;
constexpr double kCrossfadeSeconds = 3;
constexpr double kTargetLoudness = -16;  // LUFS
// True peaks are kept below this after the gain (dBTP).
constexpr double kPeakCeiling = -1;

struct MusicReport {
    enum class Shape { kWhole, kCut, kLooped } shape = Shape::kWhole;
    int copies = 1;
    double crossfade = 0;         // seconds, when looped
    bool tooShortToLoop = false;  // --loop asked for, but the piece is too short
    bool normalized = false;
    double loudness = 0;   // LUFS, before the gain
    double gain = 0;       // dB
    bool limited = false;  // peaks held back below the ceiling
    double seconds = 0;    // the soundtrack's length
};

// Opens the piece and decodes its first sound: that it is audio FFmpeg
// decodes, at once. Throws MusicError.
void CheckMusic(const std::string& path);

// Decodes the whole piece once: that it is audio FFmpeg decodes, and how
// long it is. Throws MusicError.
MusicInfo ProbeMusic(const std::string& path, const StopFlag& stop);

// Writes the soundtrack to `mp3` (a new file). `progress` gets the share
// done, 0 to 1. Throws MusicError, WriteError or Stopped.
MusicReport MakeSoundtrack(const std::string& path, const MusicInfo& info, bool loop, bool normalize,
                           const std::string& mp3, const StopFlag& stop, const std::function<void(double)>& progress);

}  // namespace telvo::make

#endif
