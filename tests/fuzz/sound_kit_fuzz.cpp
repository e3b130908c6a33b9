// The sound kit's prepare-and-play path on arbitrary bytes, in the program's
// own error mode, against a recording device that plays in virtual time:
// each wait of the kit for a finished buffer finishes the oldest one at once,
// on the kit's own thread, so no input waits for or starts a thread.
//
// Either the stream is refused while being prepared, with exactly one
// "SkySOUND v0.61.000" box carrying one of the kit's stream texts (the kit
// would end the process there; the box hook throws instead, after the kit
// has shut its output down, so the next input starts clean), or it plays to
// its end: polls until one hands nothing over, then the stream is freed and
// the kit shut down. Either way the output is closed and no descriptor is
// left open.
#include "fake_platform.h"
#include "fuzz_support.h"
#include "platform.h"
#include "wave_output.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

struct KitEndedProcess {};

// What the device was given, kept across the calls of one input.
struct DeviceLog {
    bool started = false;
    bool open = false;
    std::vector<telvo::sound::PcmFormat> opens;
    struct Written {
        std::size_t bytes;
        int queuedBefore;  // written and not yet done at the time
    };
    std::vector<Written> written;
};

class RecordingOutput final : public telvo::sound::WaveOutput {
public:
    explicit RecordingOutput(DeviceLog& log) : log_(log) {}
    ~RecordingOutput() override { Close(); }

    bool Open(const telvo::sound::PcmFormat& format, DoneHandler done) override
    {
        log_.opens.push_back(format);
        log_.open = true;
        done_ = std::move(done);
        return true;
    }

    void Write(const telvo::sound::WaveBuffer& buffer) override
    {
        FUZZ_CHECK(log_.open, "a buffer written to a closed device");
        // Copying the whole buffer lets AddressSanitizer check every byte of
        // it, as a device reading it would.
        if (copy_.size() < buffer.bytes)
            copy_.resize(buffer.bytes);
        std::memcpy(copy_.data(), buffer.data, buffer.bytes);
        log_.written.push_back({buffer.bytes, int(queued_.size())});
        queued_.push_back(buffer);
    }

    void Close() override
    {
        queued_.clear();
        done_ = nullptr;
        log_.open = false;
    }

    bool FinishOldest() override
    {
        if (queued_.empty() || !done_)
            return false;
        telvo::sound::WaveBuffer buffer = queued_.front();
        queued_.pop_front();
        done_(buffer);
        return true;
    }

private:
    DeviceLog& log_;
    DoneHandler done_;
    std::deque<telvo::sound::WaveBuffer> queued_;
    std::vector<std::uint8_t> copy_;
};

class RecordingSystem final : public telvo::sound::AudioSystem {
public:
    explicit RecordingSystem(DeviceLog& log) : log_(log) {}
    bool Start() override { return log_.started = true; }
    bool QueryOutputCaps() override { return true; }
    std::unique_ptr<telvo::sound::WaveOutput> NewOutput() override { return std::make_unique<RecordingOutput>(log_); }
    void Stop() override { log_.started = false; }

private:
    DeviceLog& log_;
};

// The texts a stream's bytes can bring up: everything else (no driver, no
// device, missing file, memory, device buffers, a refused device) is about
// the machine, not the data.
bool IsStreamText(const std::string& text, std::size_t size)
{
    if (text == "Can't fill BitStream!")
        return size == 0;
    return size > 0 && (text == "Bad or unsupported MPEG file." || text == "MPEG Decoder init failed." ||
                        text == "Bad sync in MPEG file.");
}

bool IsStreamRate(long rate)
{
    for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        if (rate == r)
            return true;
    return false;
}

constexpr int kBufferSize = 60000;
// Far more polls than any input the fuzzer makes can need (each poll hands
// over at least 55000 bytes of samples while the stream lasts).
constexpr int kPollLimit = 100000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = fuzz::WriteInput("sound", data, size);
    fake::Reset();
    fake::OnBox([](const fake::Box&) { throw KitEndedProcess{}; });
    static DeviceLog device;
    device = DeviceLog{};
    telvo::sound::SetAudioSystemFactory([] { return std::make_unique<RecordingSystem>(device); });
    static fuzz::DescriptorWatch descriptors;
    descriptors.Before();

    bool refused = false;
    try {
        FUZZ_CHECK(SSND_Init(1) == 0, "init");
        FUZZ_CHECK(SSND_GetCaps() == 0, "caps");
        SSND_PrepareMPG(path.c_str(), 0, 0, kBufferSize, 0);
        SSND_PlayMPG();
        int polls = 0;
        for (;;) {
            std::size_t before = device.written.size();
            SSND_Poll();
            if (device.written.size() == before)
                break;
            FUZZ_CHECK(++polls < kPollLimit, "the stream never ends");
        }
        SSND_FreeMPG();
    } catch (const KitEndedProcess&) {
        refused = true;
    }
    SSND_Uninit();
    telvo::sound::SetAudioSystemFactory(nullptr);

    const std::vector<fake::Box>& boxes = fake::Boxes();
    if (refused) {
        FUZZ_CHECK(boxes.size() == 1, std::to_string(boxes.size()) + " boxes");
        const fake::Box& box = boxes.front();
        FUZZ_CHECK(box.caption == "SkySOUND v0.61.000", box.caption);
        FUZZ_CHECK(box.type == MB_OK && box.owner == nullptr, std::to_string(box.type));
        FUZZ_CHECK(IsStreamText(box.text, size), box.text);
        FUZZ_CHECK(device.written.empty(), "a refused stream reached the device");
    } else {
        FUZZ_CHECK(boxes.empty(), "a box after a stream was prepared: " + boxes.front().text);
        FUZZ_CHECK(device.opens.size() == 1, std::to_string(device.opens.size()) + " opens");
        const telvo::sound::PcmFormat format = device.opens.front();
        FUZZ_CHECK(IsStreamRate(format.rate) && (format.channels == 1 || format.channels == 2),
                   std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) + " channels");
        for (const DeviceLog::Written& b : device.written) {
            FUZZ_CHECK(b.bytes > 0 && b.bytes <= std::size_t(kBufferSize), std::to_string(b.bytes));
            FUZZ_CHECK(b.bytes % std::size_t(format.BytesPerFrame()) == 0, "a buffer ends inside a frame");
            FUZZ_CHECK(b.queuedBefore < 4, "more than four buffers queued");
        }
    }
    FUZZ_CHECK(!device.open && !device.started, "the output outlived the kit");
    descriptors.After("the kit");
    return 0;
}
