// The soundtrack file: MPEG-1 Layer III at 44.1 kHz, stereo, constant bit
// rate, encoded by LAME and written as it comes.
#ifndef TELVO_MAKE_MP3_WRITER_H
#define TELVO_MAKE_MP3_WRITER_H

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

struct lame_global_struct;

namespace telvo::make {

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Mp3Writer {
public:
    // Writes to `path` (created anew); throws WriteError.
    Mp3Writer(const std::string& path, int kbps);
    ~Mp3Writer();
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;

    // `frames` stereo sample pairs, interleaved, full scale at 1.0.
    void Write(const float* interleaved, int frames);
    // The encoder's last frames, and the file flushed to the disk.
    void Finish();

private:
    void Put(const unsigned char* bytes, int count);

    ::lame_global_struct* lame_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<unsigned char> buffer_;
};

// A soundtrack of `samples` stereo samples of silence.
void WriteSilence(const std::string& path, std::int64_t samples);

}  // namespace telvo::make

#endif
