// sound_decode_bench FILE: plays FILE through the kit into an output that
// finishes every buffer at once, so the run costs what the kit's decoding
// and buffering cost. Meant to be counted with callgrind against the
// mpg123 command decoding the same file (run_sound_bench.sh).
#include "platform.h"
#include "wave_output.h"

#include <cstdio>

namespace {

class InstantOutput final : public sound::WaveOutput {
public:
    explicit InstantOutput(std::size_t* bytes) : bytes_(bytes) {}
    bool Open(const sound::PcmFormat& format, DoneHandler done) override
    {
        format_ = format;
        done_ = std::move(done);
        return true;
    }
    void Write(const sound::WaveBuffer& buffer) override
    {
        *bytes_ += buffer.bytes;
        done_(buffer);
    }
    void Close() override {}
    sound::PcmFormat format_;

private:
    std::size_t* bytes_;
    DoneHandler done_;
};

class InstantSystem final : public sound::AudioSystem {
public:
    InstantSystem(std::size_t* bytes, sound::PcmFormat* format) : bytes_(bytes), format_(format) {}
    bool Start() override { return true; }
    bool QueryOutputCaps() override { return true; }
    std::unique_ptr<sound::WaveOutput> NewOutput() override { return std::make_unique<Recorded>(this); }
    void Stop() override {}

private:
    struct Recorded final : sound::WaveOutput {
        explicit Recorded(InstantSystem* system) : system_(system), inner_(system->bytes_) {}
        bool Open(const sound::PcmFormat& format, DoneHandler done) override
        {
            *system_->format_ = format;
            return inner_.Open(format, std::move(done));
        }
        void Write(const sound::WaveBuffer& buffer) override { inner_.Write(buffer); }
        void Close() override {}
        InstantSystem* system_;
        InstantOutput inner_;
    };
    std::size_t* bytes_;
    sound::PcmFormat* format_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sound_decode_bench FILE\n");
        return 1;
    }
    std::size_t bytes = 0;
    sound::PcmFormat format;
    sound::SetAudioSystemFactory([&] { return std::make_unique<InstantSystem>(&bytes, &format); });
    SSND_Init(1);
    SSND_GetCaps();
    SSND_PrepareMPG(argv[1], 0, 0, 60000, 0);
    SSND_PlayMPG();
    // Each poll hands over at least one frame while the stream lasts.
    std::size_t before = 0;
    do {
        before = bytes;
        SSND_Poll();
    } while (bytes != before);
    SSND_FreeMPG();
    SSND_Uninit();
    std::printf("decoded %zu bytes, %.3f s of audio at %ld Hz, %d channels\n", bytes,
                double(bytes) / format.BytesPerSecond(), format.rate, format.channels);
    return 0;
}
