// make_soundtrack OUTDIR: writes OUTDIR/fast_intro.mp3, music synthesised
// here and encoded by the lame command as MPEG-1 Layer III, 44.1 kHz
// stereo. lame runs as a child process with a fixed argument list, no
// shell in between.
#include "soundtrack_music.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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
    PutLittleEndian(out, soundtrack::kSampleRate, 4);
    PutLittleEndian(out, soundtrack::kSampleRate * channels * 2, 4);
    PutLittleEndian(out, channels * 2, 2);
    PutLittleEndian(out, 16, 2);
    std::fwrite("data", 1, 4, out);
    PutLittleEndian(out, dataBytes, 4);
    for (std::int16_t s : pcm)
        PutLittleEndian(out, std::uint16_t(s), 2);
    bool ok = !std::ferror(out);
    return std::fclose(out) == 0 && ok;
}

// Runs `argv` (looked up on PATH) and waits; true when it exits with 0.
bool Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0) {
        std::fprintf(stderr, "make_soundtrack: cannot start %s: %s\n", args[0], std::strerror(err));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

    if (!WriteWave(wave, soundtrack::RenderMusic())) {
        std::fprintf(stderr, "make_soundtrack: cannot write %s\n", wave.c_str());
        std::remove(wave.c_str());
        return 2;
    }
    // Constant 160 kbit/s joint stereo at the input's 44.1 kHz: MPEG-1
    // Layer III. The ID3v2 tag in front is one the player must skip.
    bool encoded = Run({"lame", "--quiet", "-b", "160", "-m", "j", "--add-id3v2", "--tt", "Fast Intro",
                        "--ta", "telvo", wave, partial});
    std::remove(wave.c_str());
    if (!encoded || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "make_soundtrack: lame could not encode %s\n", target.c_str());
        std::remove(partial.c_str());
        return 2;
    }
    return 0;
}
