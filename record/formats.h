// The files telvo-record writes: one row an extension, with its container,
// its encoders and what the help says of them.
#ifndef TELVO_RECORD_FORMATS_H
#define TELVO_RECORD_FORMATS_H

#include <string>

namespace telvo::record {

struct Format {
    const char* extension;
    const char* container;  // FFmpeg's muxer
    const char* video;      // FFmpeg's encoders
    const char* audio;
    const char* said;  // for the help: what the file holds
};

// H.264 and AAC play nearly everywhere; Matroska keeps the sound lossless;
// WebM is what browsers take without patents.
inline constexpr Format kFormats[] = {
    {"mp4", "mp4", "libx264", "aac", "H.264 video, AAC sound"},
    {"mkv", "matroska", "libx264", "flac", "H.264 video, FLAC sound (the sound lossless)"},
    {"webm", "webm", "libvpx-vp9", "libopus", "VP9 video, Opus sound"},
};

inline const Format* FindFormat(const std::string& extension)
{
    for (const Format& f : kFormats)
        if (extension == f.extension)
            return &f;
    return nullptr;
}

}  // namespace telvo::record

#endif
