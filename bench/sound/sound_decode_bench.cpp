// sound_decode_bench FILE: plays FILE through the kit into an output that
// finishes every buffer at once, so the run costs what the kit's decoding
// and buffering cost. Meant to be counted with callgrind against the
// mpg123 command decoding the same file (run_sound_bench.sh).
#include "platform.h"
#include "wave_output.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

struct Tally {
    std::size_t bytes = 0;
    telvo::sound::PcmFormat format;
};

class InstantOutput final : public telvo::sound::WaveOutput {
public:
    explicit InstantOutput(Tally* tally) : tally_(tally) {}
    bool Open(const telvo::sound::PcmFormat& format, DoneHandler done) override
    {
        tally_->format = format;
        done_ = std::move(done);
        return true;
    }
    void Write(const telvo::sound::WaveBuffer& buffer) override
    {
        tally_->bytes += buffer.bytes;
        done_(buffer);
    }
    void Close() override {}

private:
    Tally* tally_;
    DoneHandler done_;
};

class InstantSystem final : public telvo::sound::AudioSystem {
public:
    explicit InstantSystem(Tally* tally) : tally_(tally) {}
    bool Start() override { return true; }
    bool QueryOutputCaps() override { return true; }
    std::unique_ptr<telvo::sound::WaveOutput> NewOutput() override { return std::make_unique<InstantOutput>(tally_); }
    void Stop() override {}

private:
    Tally* tally_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sound_decode_bench FILE\n");
        return 1;
    }
    Tally tally;
    telvo::sound::SetAudioSystemFactory([&] { return std::make_unique<InstantSystem>(&tally); });
    SSND_Init(1);
    SSND_GetCaps();
    SSND_PrepareMPG(argv[1], 0, 0, 60000, 0);
    SSND_PlayMPG();
    // Each poll hands over at least one frame while the stream lasts.
    // Timed as well: with an output that never makes a poll wait, this is
    // the decoding part of a poll.
    std::size_t before = 0;
    double longest = 0;
    do {
        before = tally.bytes;
        auto start = std::chrono::steady_clock::now();
        SSND_Poll();
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    } while (tally.bytes != before);
    SSND_FreeMPG();
    SSND_Uninit();
    std::printf("decoded %zu bytes, %.3f s of audio at %ld Hz, %d channels\n", tally.bytes,
                double(tally.bytes) / tally.format.BytesPerSecond(), tally.format.rate, tally.format.channels);
    std::printf("longest poll without waiting for the device: %.2f ms\n", longest);
    return 0;
}
