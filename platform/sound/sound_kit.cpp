// The sound kit's seven operations: an MPEG audio file decoded by
// libmpg123 and streamed as 16-bit PCM through a waveform-audio style output.
//
// All operations run on the program's thread. The only other thread is the
// output's, which reports finished device buffers; the buffer bookkeeping it
// shares with the poll is guarded by the stream's own lock.
#include "platform.h"

#include "mpeg_decoder.h"
#include "wave_output.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace telvo::sound {
namespace {

constexpr const char* kCaption = "SkySOUND v0.61.000";

// The kit keeps this much room in the decoded buffer above the fill target:
// more than the output of any single frame (1152 stereo samples, 4608
// bytes), so a frame that starts below the target always fits.
constexpr int kFrameRoom = 5000;
constexpr int kDeviceBuffers = 4;

// How long past the playing time of everything queued a wait for the device
// may last before the device counts as stalled; a stalled device ends the
// sound instead of hanging the program.
constexpr std::chrono::milliseconds kStallGrace{2000};

enum Error {
    kNoDriver = -1,
    kNoCaps = -2,
    kBufferTooSmall = -3,
    kFileNotFound = -4,
    kNoMemory = -5,
    kNoBitStream = -6,
    kBadFile = -7,
    kDecoderInit = -8,
    kAudioInit = -9,
    kWaveOutOpen = -10,
    kBadSync = -11,
    kNotInitialised = -12,
};

const char* MessageText(Error error)
{
    switch (error) {
    case kNoDriver: return "Can't find usable driver.";
    case kNoCaps: return "Error getting audio device capabilities";
    case kBufferTooSmall: return "Buffer size too small (%d)";
    case kFileNotFound: return "File %s not found.";
    case kNoMemory: return "SSND_malloc() : insufficient memory! (%d bytes were needed)";
    case kNoBitStream: return "Can't fill BitStream!";
    case kBadFile: return "Bad or unsupported MPEG file.";
    case kDecoderInit: return "MPEG Decoder init failed.";
    case kAudioInit: return "Audio initialization failed.";
    case kWaveOutOpen: return "Error during waveOutOpen!";
    case kBadSync: return "Bad sync in MPEG file.";
    case kNotInitialised: break;
    }
    return "";
}

// The message with its one placeholder (%d or %s) replaced by `value`.
std::string FillMessage(const char* text, const std::string& value)
{
    std::string message = text;
    for (const char* placeholder : {"%d", "%s"}) {
        std::size_t at = message.find(placeholder);
        if (at != std::string::npos)
            message.replace(at, 2, value);
    }
    return message;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
using Bytes = std::unique_ptr<std::uint8_t[]>;

Bytes Allocate(std::size_t bytes) { return Bytes(new (std::nothrow) std::uint8_t[bytes]); }

// One prepared soundtrack: the file, the input buffer, the decoder, the
// buffer of decoded samples, the device buffers and the device.
struct Stream {
    std::size_t size = 0;  // of each buffer
    File file;
    Bytes input;
    Bytes decoded;
    std::size_t held = 0;  // bytes in `decoded`
    std::unique_ptr<MpegDecoder> decoder;
    PcmFormat format;
    bool decoding = true;  // false once the input ended or broke
    bool playing = false;  // set by SSND_PlayMPG
    // The part of the last decoded frame that did not fit into `decoded`;
    // it points into the decoder's own buffer and stays valid until the
    // next frame is decoded.
    const std::uint8_t* spill = nullptr;
    std::size_t spillBytes = 0;

    // Shared with the output's thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable freed;
    std::array<bool, kDeviceBuffers> queuedSlot{};
    int queued = 0;
    bool stalled = false;
    // Whether the kit still has sound for the device (decoding, or decoded
    // samples not yet handed over), and how often the device ran out of
    // buffers while it had: each of those is a gap in the sound.
    bool soundLeft = false;
    int underruns = 0;

    std::array<Bytes, kDeviceBuffers> device;
    // Declared last so that it is destroyed first: no report can arrive
    // once the buffers and the lock are gone.
    std::unique_ptr<WaveOutput> output;

    std::size_t TargetBytes() const { return size - kFrameRoom; }

    std::chrono::milliseconds PlayingTime(std::size_t bytes) const
    {
        return std::chrono::milliseconds(long(1000.0 * double(bytes) / format.BytesPerSecond()) + 1);
    }

    ~Stream()
    {
        if (output)
            output->Close();
    }
};

struct Kit {
    int mode = 0;
    AudioSystemFactory factory;
    ProgramEnd end;
    std::unique_ptr<AudioSystem> system;
    std::unique_ptr<Stream> stream;

    ~Kit() { ShutDown(); }

    void ShutDown()
    {
        stream.reset();
        if (system) {
            system->Stop();
            system.reset();
        }
    }
};

Kit& TheKit()
{
    static Kit kit;
    return kit;
}

// Reports a failure. With error mode bit 0 set the kit shuts its output
// down first (so that a poll from the box's message loop finds nothing to
// do), shows the message and ends the process; otherwise it releases the
// stream being prepared and returns the error code.
int Fail(Error error, const std::string& value = "")
{
    Kit& kit = TheKit();
    // Calls out of order (nothing set up yet) are not failures of the
    // output or the stream and end nothing.
    if (error == kNotInitialised)
        return error;
    if (kit.mode & 1) {
        std::string message = FillMessage(MessageText(error), value);
        kit.ShutDown();
        MessageBoxA(nullptr, message.c_str(), kCaption, MB_OK);
        if (kit.end)
            kit.end();
        std::exit(0);
    }
    if (error != kNoDriver && error != kNoCaps)
        kit.stream.reset();
    return error;
}

// Refills the input buffer from the file and feeds it to the decoder.
// False at the end of the file, on a read error or when the decoder takes
// no more.
bool ReadInput(Stream& s)
{
    std::size_t n = std::fread(s.input.get(), 1, s.size, s.file.get());
    return n > 0 && s.decoder->Feed(s.input.get(), n);
}

std::size_t TakeSamples(Stream& s, const std::uint8_t* pcm, std::size_t bytes)
{
    std::size_t n = std::min(bytes, s.size - s.held);
    std::memcpy(s.decoded.get() + s.held, pcm, n);
    s.held += n;
    return n;
}

// Decodes frames until at least the target is held (at least one frame's
// worth when the target is 0). False when a frame did not decode; the
// stream then stops decoding, as it does at the end of the input.
bool DecodeAhead(Stream& s)
{
    while (s.decoding && (s.held < s.TargetBytes() || s.held == 0)) {
        if (s.spillBytes > 0) {
            std::size_t n = TakeSamples(s, s.spill, s.spillBytes);
            s.spill += n;
            s.spillBytes -= n;
            continue;
        }
        const std::uint8_t* pcm = nullptr;
        std::size_t bytes = 0;
        switch (s.decoder->DecodeFrame(&pcm, &bytes)) {
        case MpegDecoder::Result::Ok: {
            std::size_t n = TakeSamples(s, pcm, bytes);
            s.spill = pcm + n;
            s.spillBytes = bytes - n;
            break;
        }
        case MpegDecoder::Result::NeedMore:
            if (!ReadInput(s))
                s.decoding = false;
            break;
        case MpegDecoder::Result::BadFrame: s.decoding = false; return false;
        default:  // the track ended or changed its format
            s.decoding = false;
            break;
        }
    }
    return true;
}

// Lets a device that plays in virtual time finish buffers until at most
// `mostQueued` are left; a real-time device returns at once and is waited
// for with the usual limits.
void CatchUp(Stream& s, std::unique_lock<std::mutex>& lock, int mostQueued)
{
    while (s.queued > mostQueued) {
        lock.unlock();
        bool played = s.output->FinishOldest();
        lock.lock();
        if (!played)
            return;
    }
}

// Hands everything decoded to the device as one buffer, first waiting for
// a finished buffer when all device buffers are queued.
void HandOver(Stream& s)
{
    if (s.held == 0)
        return;
    int slot = 0;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        CatchUp(s, lock, kDeviceBuffers - 1);
        auto limit = s.PlayingTime(std::size_t(s.queued) * s.size) + kStallGrace;
        if (!s.freed.wait_for(lock, limit, [&] { return s.queued < kDeviceBuffers; })) {
            s.stalled = true;
            s.decoding = false;
            s.held = 0;
            s.spillBytes = 0;
            return;
        }
        while (s.queuedSlot[slot])
            ++slot;
        s.queuedSlot[slot] = true;
        ++s.queued;
        s.soundLeft = s.decoding;
    }
    // The decoded buffer goes to the device as it is and the free device
    // buffer takes its place: the samples are not copied again.
    std::swap(s.decoded, s.device[slot]);
    WaveBuffer buffer;
    buffer.data = s.device[slot].get();
    buffer.bytes = s.held;
    buffer.slot = slot;
    s.held = 0;
    s.output->Write(buffer);
}

void BufferDone(Stream& s, const WaveBuffer& buffer)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    if (buffer.slot >= 0 && buffer.slot < kDeviceBuffers && s.queuedSlot[buffer.slot]) {
        s.queuedSlot[buffer.slot] = false;
        --s.queued;
        if (s.queued == 0 && s.soundLeft)
            ++s.underruns;
    }
    s.freed.notify_all();
}

// Waits until the device has played every buffer handed to it.
void PlayOut(Stream& s)
{
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.stalled)
        return;
    CatchUp(s, lock, 0);
    auto limit = s.PlayingTime(std::size_t(s.queued) * s.size) + kStallGrace;
    s.freed.wait_for(lock, limit, [&] { return s.queued == 0; });
}

int Prepare(const char* source, long offset, int flags, int bufferSize, int inputKind)
{
    Kit& kit = TheKit();
    if (!kit.system)
        return Fail(kNotInitialised);
    kit.stream.reset();
    if (bufferSize < kFrameRoom)
        return Fail(kBufferTooSmall, std::to_string(bufferSize));

    kit.stream = std::make_unique<Stream>();
    Stream& s = *kit.stream;
    s.size = std::size_t(bufferSize);

    // Only files are read; a block in memory comes without its length.
    if (inputKind != 0)
        return Fail(kNoBitStream);
    std::string path = source ? source : "(null)";
    // A directory is no soundtrack: fopen refuses one, as the Windows
    // runtime does (the backends that stand in for it make it so).
    if (source)
        s.file.reset(std::fopen(source, "rb"));
    if (!s.file)
        return Fail(kFileNotFound, path);

    s.input = Allocate(s.size);
    if (!s.input)
        return Fail(kNoMemory, std::to_string(bufferSize));
    s.decoded = Allocate(s.size);
    if (!s.decoded)
        return Fail(kNoMemory, std::to_string(bufferSize));

    if (offset < 0 || (offset > 0 && std::fseek(s.file.get(), offset, SEEK_SET) != 0))
        return Fail(kNoBitStream);
    std::size_t first = std::fread(s.input.get(), 1, s.size, s.file.get());
    if (first == 0)
        return Fail(kNoBitStream);

    // Only the stream's own format is offered: full rate, 16 bits, its own
    // channel count.
    if (flags != 0)
        return Fail(kDecoderInit);
    s.decoder = MpegDecoder::Create();
    if (!s.decoder || !s.decoder->Feed(s.input.get(), first))
        return Fail(kDecoderInit);
    for (;;) {
        MpegDecoder::Result found = s.decoder->FindFormat(&s.format);
        if (found == MpegDecoder::Result::Ok)
            break;
        if (found == MpegDecoder::Result::Refused)
            return Fail(kDecoderInit);
        if (found != MpegDecoder::Result::NeedMore || !ReadInput(s))
            return Fail(kBadFile);
    }

    for (Bytes& buffer : s.device) {
        buffer = Allocate(s.size);
        if (!buffer)
            return Fail(kAudioInit);
    }
    s.output = kit.system->NewOutput();
    Stream* stream = &s;
    if (!s.output || !s.output->Open(s.format, [stream](const WaveBuffer& b) { BufferDone(*stream, b); })) {
        s.output.reset();
        return Fail(kWaveOutOpen);
    }

    if (!DecodeAhead(s))
        return Fail(kBadSync);
    return 0;
}

void Poll()
{
    Stream* s = TheKit().stream.get();
    if (!s || !s->playing)
        return;
    HandOver(*s);
    DecodeAhead(*s);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->soundLeft = s->decoding || s->held > 0;
}

// What the freed stream went through, for the audio system.
StreamReport ReportOf(Stream& s)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    StreamReport report;
    report.underruns = s.underruns;
    return report;
}

}  // namespace

void SetAudioSystemFactory(AudioSystemFactory factory) { TheKit().factory = std::move(factory); }

void SetProgramEnd(ProgramEnd end) { TheKit().end = std::move(end); }

}  // namespace telvo::sound

// The kit's exported entry points, over the kit above.
using namespace telvo::sound;

extern "C" {

int SSND_Init(int mode)
{
    Kit& kit = TheKit();
    kit.mode = mode;
    if (!kit.system)
        kit.system = kit.factory ? kit.factory() : NewPlatformAudioSystem();
    if (!kit.system || !kit.system->Start()) {
        kit.system.reset();
        return Fail(kNoDriver);
    }
    return 0;
}

int SSND_GetCaps(void)
{
    Kit& kit = TheKit();
    if (!kit.system)
        return Fail(kNotInitialised);
    if (!kit.system->QueryOutputCaps())
        return Fail(kNoCaps);
    return 0;
}

int SSND_PrepareMPG(const char* source, long offset, int flags, int bufferSize, int inputKind)
{
    return Prepare(source, offset, flags, bufferSize, inputKind);
}

int SSND_PlayMPG(void)
{
    Stream* s = TheKit().stream.get();
    if (!s)
        return Fail(kNotInitialised);
    s->playing = true;
    Poll();
    return 0;
}

int SSND_Poll(void)
{
    Poll();
    return 0;
}

int SSND_FreeMPG(void)
{
    Kit& kit = TheKit();
    if (!kit.stream)
        return 0;
    kit.stream->playing = false;
    kit.stream->decoding = false;
    {
        std::lock_guard<std::mutex> lock(kit.stream->mutex);
        kit.stream->soundLeft = false;
    }
    PlayOut(*kit.stream);
    StreamReport report = ReportOf(*kit.stream);
    kit.stream.reset();
    if (kit.system)
        kit.system->StreamFreed(report);
    return 0;
}

int SSND_Uninit(void)
{
    TheKit().ShutDown();
    TheKit().mode = 0;
    return 0;
}

}  // extern "C"
