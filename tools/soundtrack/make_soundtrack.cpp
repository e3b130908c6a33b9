// make_soundtrack OUTDIR: writes OUTDIR/fast_intro.mp3, music synthesised
// here and encoded by the lame command as MPEG-1 Layer III, 44.1 kHz
// stereo. lame runs as a child process with a fixed argument list, no
// shell in between.
#include "run_program.h"
#include "soundtrack_music.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void PutLittleEndian(std::FILE* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(int((value >> (8 * i)) & 0xff), out);
}

bool WriteWave(const std::string& path, const std::vector<std::int16_t>& pcm)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const std::uint32_t dataBytes = std::uint32_t(pcm.size() * 2);
    const int channels = 2;
    std::fwrite("RIFF", 1, 4, out);
    PutLittleEndian(out, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, out);
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // linear PCM
    PutLittleEndian(out, channels, 2);
    PutLittleEndian(out, telvo::soundtrack::kSampleRate, 4);
    PutLittleEndian(out, telvo::soundtrack::kSampleRate * channels * 2, 4);
    PutLittleEndian(out, channels * 2, 2);
    PutLittleEndian(out, 16, 2);
    std::fwrite("data", 1, 4, out);
    PutLittleEndian(out, dataBytes, 4);
    for (std::int16_t s : pcm)
        PutLittleEndian(out, std::uint16_t(s), 2);
    bool ok = !std::ferror(out);
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_soundtrack OUTDIR\n");
        return 1;
    }
    std::string dir = argv[1];
    std::string wave = dir + "/fast_intro.wav.part";
    std::string partial = dir + "/fast_intro.mp3.part";
    std::string target = dir + "/fast_intro.mp3";

    if (!WriteWave(wave, telvo::soundtrack::RenderMusic())) {
        std::fprintf(stderr, "make_soundtrack: cannot write %s\n", wave.c_str());
        std::remove(wave.c_str());
        return 2;
    }
    // Constant 160 kbit/s joint stereo at the input's 44.1 kHz: MPEG-1
    // Layer III. The ID3v2 tag in front is one the player must skip.
    std::string error;
    int status = RunProgram({"lame", "--quiet", "-b", "160", "-m", "j", "--add-id3v2", "--tt", "Fast Intro", "--ta",
                             "telvo", wave, partial},
                            &error);
    if (status < 0)
        std::fprintf(stderr, "make_soundtrack: %s\n", error.c_str());
    bool encoded = status == 0;
    std::remove(wave.c_str());
    if (!encoded || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "make_soundtrack: lame could not encode %s\n", target.c_str());
        std::remove(partial.c_str());
        return 2;
    }
    return 0;
}
