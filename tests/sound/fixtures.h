// Streams made at test time: a synthesised tune encoded with lame, copies
// of it damaged in chosen ways, and libmpg123's own decode of a file to
// compare the kit's output against.
#ifndef TELVO_TESTS_SOUND_FIXTURES_H
#define TELVO_TESTS_SOUND_FIXTURES_H

#include "wave_output.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace soundtest {

using Bytes = std::vector<std::uint8_t>;

struct Tone {
    int rate;      // Hz
    int channels;  // 1 or 2
    double seconds;
    int kbps;
};

void PrintTo(const Tone& tone, std::ostream* os);

// The tone as an MPEG Layer III file in this process's scratch directory
// (made once per process). Fails the current test when lame fails.
std::string EncodedTone(const Tone& tone);

// A file in the scratch directory holding `bytes`.
std::string WriteScratch(const std::string& name, const Bytes& bytes);
std::string ScratchDir();
Bytes ReadAll(const std::string& path);

// libmpg123 decoding the whole file through its own reader, 16-bit at the
// stream's rate and channel count, without gapless trimming.
Bytes ReferenceDecode(const std::string& path, telvo::sound::PcmFormat* format = nullptr);

// An ID3v2.3 tag of `bodyBytes` bytes (a text frame followed by padding).
Bytes Id3v2Tag(std::size_t bodyBytes);

}  // namespace soundtest

#endif
