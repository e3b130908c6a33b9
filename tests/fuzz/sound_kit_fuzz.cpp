// The sound kit's prepare-and-play path on arbitrary bytes, in the program's
// own error mode, against a capturing output that plays each buffer at once.
//
// Either the stream is refused while being prepared, with exactly one
// "SkySOUND v0.61.000" box carrying one of the kit's stream texts (the kit
// would end the process there; the box hook throws instead, after the kit
// has shut its output down, so the next input starts clean), or it plays to
// its end: polls until one hands nothing over, then the stream is freed and
// the kit shut down. Either way the output is closed and no descriptor is
// left open.
#include "capture_output.h"
#include "fake_platform.h"
#include "fuzz_support.h"
#include "platform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct KitEndedProcess {};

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
    auto capture = std::make_shared<soundtest::Capture>(soundtest::Capture::Playback::Instant);
    soundtest::Capture::Install(capture);
    const int descriptors = fuzz::OpenDescriptors();

    bool refused = false;
    try {
        FUZZ_CHECK(SSND_Init(1) == 0, "init");
        FUZZ_CHECK(SSND_GetCaps() == 0, "caps");
        SSND_PrepareMPG(path.c_str(), 0, 0, kBufferSize, 0);
        SSND_PlayMPG();
        int polls = 0;
        for (;;) {
            std::size_t before = capture->Written();
            SSND_Poll();
            if (capture->Written() == before)
                break;
            FUZZ_CHECK(++polls < kPollLimit, "the stream never ends");
        }
        SSND_FreeMPG();
    } catch (const KitEndedProcess&) {
        refused = true;
    }
    SSND_Uninit();
    soundtest::Capture::Uninstall();

    const std::vector<fake::Box>& boxes = fake::Boxes();
    if (refused) {
        FUZZ_CHECK(boxes.size() == 1, std::to_string(boxes.size()) + " boxes");
        const fake::Box& box = boxes.front();
        FUZZ_CHECK(box.caption == "SkySOUND v0.61.000", box.caption);
        FUZZ_CHECK(box.type == MB_OK && box.owner == nullptr, std::to_string(box.type));
        FUZZ_CHECK(IsStreamText(box.text, size), box.text);
        FUZZ_CHECK(capture->Written() == 0, "a refused stream reached the device");
    } else {
        FUZZ_CHECK(boxes.empty(), "a box after a stream was prepared: " + boxes.front().text);
        const std::vector<sound::PcmFormat> opens = capture->Opens();
        FUZZ_CHECK(opens.size() == 1, std::to_string(opens.size()) + " opens");
        const sound::PcmFormat format = opens.front();
        FUZZ_CHECK(IsStreamRate(format.rate) && (format.channels == 1 || format.channels == 2),
                   std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) + " channels");
        for (const soundtest::CapturedBuffer& b : capture->Buffers()) {
            FUZZ_CHECK(!b.pcm.empty() && b.pcm.size() <= std::size_t(kBufferSize), std::to_string(b.pcm.size()));
            FUZZ_CHECK(b.pcm.size() % std::size_t(format.BytesPerFrame()) == 0, "a buffer ends inside a frame");
            FUZZ_CHECK(b.queuedBefore < 4, "more than four buffers queued");
        }
    }
    FUZZ_CHECK(!capture->OutputOpen() && !capture->Started(), "the output outlived the kit");
    FUZZ_CHECK(fuzz::OpenDescriptors() == descriptors, "the kit left a descriptor open");
    return 0;
}
