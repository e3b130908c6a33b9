/*
 * Builds the files the sound tests play and reads files back for comparison. A tone is
 * synthesised, wrapped as a WAVE file and encoded by lame, and the caller gets the path of the
 * result. Everything is written to one scratch directory per process, made on first use and
 * removed at exit by the process that owns it. Trouble with writing, encoding or decoding is
 * reported as a non-fatal test failure, so the functions still return and their callers run on.
 */
#include "fixtures.h"

#include "reference_decode.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <ftw.h>
#include <unistd.h>

namespace soundtest {
namespace {

// The process that made scratchDir, or 0 before the first one. After a fork it differs from
// getpid(), which tells the child that the directory is its parent's.
pid_t scratchOwner = 0;
std::string scratchDir;

// Deletes files and empty directories alike. A result other than 0 makes nftw stop the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// FTW_DEPTH visits a directory after its contents, which is needed because only an empty one can
// be removed. FTW_PHYS keeps the walk from following symbolic links out of the tree.
void RemoveScratch()
{
    // A forked death-test child must not remove its parent's files.
    if (getpid() == scratchOwner && !scratchDir.empty())
        nftw(scratchDir.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

// A short tune: a falling and rising line of notes with a few harmonics, a
// different line on the right channel, so that swapped or doubled data
// shows in a comparison.
Bytes Synthesise(const Tone& tone)
{
    static const double notes[] = {261.63, 329.63, 392.00, 523.25, 440.00, 349.23, 293.66, 196.00};
    std::size_t frames = std::size_t(tone.seconds * tone.rate);
    Bytes pcm(frames * std::size_t(tone.channels) * 2);
    double noteLength = 0.25;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = double(i) / tone.rate;
        int step = int(t / noteLength);
        double inNote = t - step * noteLength;
        // Each note rises over its first 5 ms (1/200 s), so that it starts without a click, and
        // decays to e^-1, about 0.37, by its end at 0.25 s.
        double envelope = std::exp(-4.0 * inNote) * std::min(1.0, inNote * 200.0);
        for (int ch = 0; ch < tone.channels; ++ch) {
            // The right channel is three notes ahead and an octave lower. In step 1 the left plays
            // 329.63 Hz and the right 440.00 / 2 = 220 Hz.
            double f = notes[(step + 3 * ch) % 8] * (ch ? 0.5 : 1.0);
            double v =
                0.5 * std::sin(2 * M_PI * f * t) + 0.2 * std::sin(4 * M_PI * f * t) + 0.1 * std::sin(6 * M_PI * f * t);
            // The three sines add up to at most 0.8, so a sample stays within 12000 * 0.8 = 9600
            // and cannot overflow 16 bits.
            auto sample = std::int16_t(std::lround(12000.0 * envelope * v));
            std::size_t at = (i * std::size_t(tone.channels) + std::size_t(ch)) * 2;
            pcm[at] = std::uint8_t(sample & 0xff);
            pcm[at + 1] = std::uint8_t((sample >> 8) & 0xff);
        }
    }
    return pcm;
}

void PutLittleEndian(Bytes& out, std::uint32_t value, int bytes)
{
    // Lowest byte first, whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12. At most
    // 4 bytes make sense for a 32-bit value.
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A canonical 44-byte RIFF/WAVE header for 16-bit PCM.
Bytes WaveFile(const Tone& tone, const Bytes& pcm)
{
    Bytes wav = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 bytes, so it is 44 - 8 = 36 plus the sound: 1036 for 1000
    // bytes of PCM.
    PutLittleEndian(wav, std::uint32_t(36 + pcm.size()), 4);
    for (char c : std::string("WAVEfmt "))
        wav.push_back(std::uint8_t(c));
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2);
    PutLittleEndian(wav, std::uint32_t(tone.channels), 2);
    PutLittleEndian(wav, std::uint32_t(tone.rate), 4);
    // Bytes per second, then bytes per sample frame: 44100 Hz stereo gives 176400 and 4.
    PutLittleEndian(wav, std::uint32_t(tone.rate * tone.channels * 2), 4);
    PutLittleEndian(wav, std::uint32_t(tone.channels * 2), 2);
    PutLittleEndian(wav, 16, 2);
    for (char c : std::string("data"))
        wav.push_back(std::uint8_t(c));
    PutLittleEndian(wav, std::uint32_t(pcm.size()), 4);
    wav.insert(wav.end(), pcm.begin(), pcm.end());
    return wav;
}

}  // namespace

void PrintTo(const Tone& tone, std::ostream* os)
{
    *os << tone.rate << " Hz, " << tone.channels << " ch, " << tone.seconds << " s, " << tone.kbps << " kbit/s";
}

std::string ScratchDir()
{
    if (scratchDir.empty() || scratchOwner != getpid()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/telvo-sound-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs a writable copy that ends in a
        // zero.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            ADD_FAILURE() << "cannot make a scratch directory from " << pattern;
        scratchDir = name.data();
        // A forked child inherits the exit handler, so it is registered only with the very first
        // directory.
        if (scratchOwner == 0)
            std::atexit(RemoveScratch);
        scratchOwner = getpid();
    }
    return scratchDir;
}

std::string WriteScratch(const std::string& name, const Bytes& bytes)
{
    std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
    return path;
}

Bytes ReadAll(const std::string& path)
{
    // A file that does not open gives an empty result and no test failure. The conformance test
    // relies on this to notice a missing reference.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string EncodedTone(const Tone& tone)
{
    static std::map<std::string, std::string> made;
    // The length goes in as whole milliseconds: 2 s at 44100 Hz, stereo, 128 kbit/s is
    // tone-44100-2-2000-128. Tones that differ by less than a millisecond share a name.
    std::string name = "tone-" + std::to_string(tone.rate) + "-" + std::to_string(tone.channels) + "-" +
                       std::to_string(int(tone.seconds * 1000)) + "-" + std::to_string(tone.kbps);
    // The directory is part of the key, so a forked child does not get a path into its parent's
    // directory but encodes the tone anew.
    auto known = made.find(name + ScratchDir());
    if (known != made.end())
        return known->second;
    std::string wav = WriteScratch(name + ".wav", WaveFile(tone, Synthesise(tone)));
    std::string mp3 = ScratchDir() + "/" + name + ".mp3";
    int status = RunProgram(
        {"lame", "--quiet", "-m", tone.channels == 1 ? "m" : "j", "-b", std::to_string(tone.kbps), wav, mp3});
    EXPECT_EQ(status, 0) << "lame failed to encode " << name;
    made[name + ScratchDir()] = mp3;
    return mp3;
}

Bytes ReferenceDecode(const std::string& path, telvo::sound::PcmFormat* format)
{
    testcommon::Decoded decoded;
    std::string error;
    if (!testcommon::DecodeWithMpg123(path, &decoded, &error))
        ADD_FAILURE() << error;
    if (format) {
        format->rate = decoded.rate;
        format->channels = decoded.channels;
    }
    return decoded.pcm;
}

Bytes Id3v2Tag(std::size_t bodyBytes)
{
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    // ID3v2 sizes carry 7 bits in each byte: 4000 is 31 * 128 + 32 and becomes 00 00 1F 20. The
    // size leaves out the 10-byte header and must stay below 2^28.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(std::uint8_t((bodyBytes >> shift) & 0x7f));
    const char title[] = "telvo test";
    // The frame size is 11: one encoding byte, the last zero here, and the title's 10 characters.
    // sizeof gives the same number by counting the terminator, which is not written.
    Bytes frame = {'T', 'I', 'T', '2', 0, 0, 0, std::uint8_t(sizeof title), 0, 0, 0};
    frame.insert(frame.end(), title, title + sizeof title - 1);
    tag.insert(tag.end(), frame.begin(), frame.end());
    // Pads with zeros up to the stated size. The frame takes 21 bytes, so a smaller body would cut
    // it.
    tag.resize(10 + bodyBytes, 0);
    return tag;
}

}  // namespace soundtest
