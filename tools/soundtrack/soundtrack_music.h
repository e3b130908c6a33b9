// The sample soundtrack's music, synthesised from a small score.
#ifndef TELVO_TOOLS_SOUNDTRACK_MUSIC_H
#define TELVO_TOOLS_SOUNDTRACK_MUSIC_H

#include <cstdint>
#include <vector>

namespace telvo::soundtrack {

constexpr int kSampleRate = 44100;

// The whole piece as interleaved 16-bit stereo samples at kSampleRate.
std::vector<std::int16_t> RenderMusic();

}  // namespace telvo::soundtrack

#endif
