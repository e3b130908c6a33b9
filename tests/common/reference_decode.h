// libmpg123 decoding a whole stream through its own reader, as the sound kit
// plays it: 16-bit at the stream's rate and channel count, without gapless
// trimming. What the kit's output is compared against.
#ifndef TELVO_TESTS_REFERENCE_DECODE_H
#define TELVO_TESTS_REFERENCE_DECODE_H

#include <cstdint>
#include <string>
#include <vector>

namespace testcommon {

struct Decoded {
    std::vector<std::uint8_t> pcm;
    long rate = 0;
    int channels = 0;
};

// False, with what failed in `error`, when the stream cannot be opened. A
// stream with no frame at all decodes to nothing, its rate 0.
bool DecodeWithMpg123(const std::string& path, Decoded* out, std::string* error);

}  // namespace testcommon

#endif
