// Helper of the real sound runs: makes the tune the runs encode, compares
// what SDL's disk audio driver wrote with libmpg123's decode of the stream,
// and watches the disk file and the X server side by side.
//
//   capture_check tone WAV SECONDS RATE CHANNELS
//       writes a tune of notes (a different line on each channel of a
//       stereo tune) as a 16-bit WAV file for lame to encode
//   capture_check compare STREAM CAPTURED [--whole] [--tolerance N]
//       the captured bytes must be the stream's decode from its first
//       sample on, for as long as the device played music, and silence
//       after that; silence where the device ran dry is counted apart
//       (gaps=). --whole: all of the decode must have been played.
//       --tolerance N: each sample may differ from the decode's by up to N
//       (another build of the decoder rounds a little differently); those
//       that do are counted (near=, largest difference worst=). Prints
//       key=value figures on one line (byte counts are of the captured
//       file)
//   capture_check decode STREAM RAW
//       writes the decode that compare uses to RAW
//   capture_check watch FILE
//       one timestamped line per change until SIGTERM: "T size BYTES" when
//       FILE's size changes, "T mode WxH" when the first active CRTC's mode
//       changes, "T unmap ID" when a top-level window is unmapped. T is
//       microseconds of the real-time clock, as `date +%s%6N` gives them
//
// Exit status: 0 on success, 1 when the capture is not the decode, 2 on
// usage or set-up errors.
#include "reference_decode.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutLittleEndian(std::FILE* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(int((value >> (8 * i)) & 0xff), out);
}

// Notes of a quarter second each, with a soft attack: no stretch of the
// tune repeats another exactly, so a capture shifted by a period, or with
// its channels swapped, does not match.
int WriteTone(const char* path, double seconds, int rate, int channels)
{
    static const double kNotes[] = {262, 330, 392, 523, 440, 349, 294, 247, 196, 659, 587, 494};
    const long frames = long(seconds * rate);
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 2;
    }
    const std::uint32_t dataBytes = std::uint32_t(frames * channels * 2);
    std::fwrite("RIFF", 1, 4, out);
    PutLittleEndian(out, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, out);
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, std::uint32_t(channels), 2);
    PutLittleEndian(out, std::uint32_t(rate), 4);
    PutLittleEndian(out, std::uint32_t(rate * channels * 2), 4);
    PutLittleEndian(out, std::uint32_t(channels * 2), 2);
    PutLittleEndian(out, 16, 2);
    std::fwrite("data", 1, 4, out);
    PutLittleEndian(out, dataBytes, 4);
    const int count = int(sizeof kNotes / sizeof kNotes[0]);
    for (long i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        long note = long(t * 4);
        double phase = t * 4 - double(note);
        double envelope = std::min(1.0, phase * 30) * (1 - 0.6 * phase);
        for (int c = 0; c < channels; ++c) {
            double f = kNotes[(note + 5 * c) % count];
            double v = 0.6 * std::sin(2 * M_PI * f * t) + 0.2 * std::sin(4 * M_PI * f * t + c);
            PutLittleEndian(out, std::uint16_t(std::int16_t(std::lround(12000 * envelope * v))), 2);
        }
    }
    bool ok = !std::ferror(out);
    if (std::fclose(out) != 0 || !ok) {
        std::perror(path);
        return 2;
    }
    return 0;
}

// libmpg123's decode of the stream, as the kit plays it.
bool Decode(const char* path, Bytes& pcm, long& rate, int& channels)
{
    testcommon::Decoded decoded;
    std::string error;
    if (!testcommon::DecodeWithMpg123(path, &decoded, &error) || decoded.pcm.empty() || decoded.rate <= 0)
        return false;
    pcm = std::move(decoded.pcm);
    rate = decoded.rate;
    channels = decoded.channels;
    return true;
}

bool ReadAll(const char* path, Bytes& bytes)
{
    std::FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    return true;
}

std::size_t FirstNonZero(const Bytes& b, std::size_t from = 0)
{
    return std::size_t(std::find_if(b.begin() + long(from), b.end(), [](std::uint8_t x) { return x != 0; }) -
                       b.begin());
}

bool SilentFrame(const Bytes& b, std::size_t at, std::size_t frame)
{
    return std::all_of(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + frame)),
                       [](std::uint8_t x) { return x == 0; });
}

// How many bytes from the start on `a` and `b` agree: exactly, or with a
// tolerance sample by sample (16-bit little-endian), within that many
// steps. Counts the samples that agreed only within the tolerance in
// `near`, the largest difference among them in `worst`.
std::size_t AgreeingRun(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, int tolerance, std::size_t& near,
                        int& worst)
{
    if (tolerance == 0)
        return std::size_t(std::mismatch(a, a + n, b).first - a);
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        int x = std::int16_t(a[k] | (a[k + 1] << 8));
        int y = std::int16_t(b[k] | (b[k + 1] << 8));
        int d = std::abs(x - y);
        if (d > tolerance)
            return k;
        if (d > 0) {
            ++near;
            worst = std::max(worst, d);
        }
    }
    if (k < n && a[k] == b[k])
        ++k;
    return k;
}

int Compare(const char* stream, const char* captured, bool whole, int tolerance)
{
    Bytes decode, played;
    long rate = 0;
    int channels = 0;
    if (!Decode(stream, decode, rate, channels)) {
        std::printf("cannot decode %s\n", stream);
        return 2;
    }
    if (!ReadAll(captured, played)) {
        std::printf("cannot read %s\n", captured);
        return 2;
    }
    const std::size_t frame = std::size_t(2 * channels);
    const double bytesPerSecond = double(rate) * double(frame);
    auto seconds = [&](std::size_t bytes) { return double(bytes) / bytesPerSecond; };

    // The device runs silent from its opening until the first buffer comes;
    // from there on it must play the decode.
    std::size_t decodeStart = FirstNonZero(decode);
    std::size_t soundStart = FirstNonZero(played);
    if (soundStart == played.size()) {
        std::printf("the device played only silence (%zu bytes)\n", played.size());
        return 1;
    }
    if (soundStart < decodeStart || (soundStart - decodeStart) % frame != 0) {
        std::printf("the sound starts at byte %zu, which no sample of the decode can be aligned with\n", soundStart);
        return 1;
    }
    const std::size_t lead = soundStart - decodeStart;

    // Walk both: `i` in the decode, `j` in the capture, j - i the silence
    // the device has played so far. Where the capture turns silent and then
    // goes on with the very next samples of the decode, the device ran dry
    // (a poll came late): an underrun, counted and told. Anything else where
    // they differ is damage: samples lost, changed or played again.
    std::size_t i = 0, j = lead, gaps = 0, gapBytes = 0, near = 0, firstGapAt = 0;
    int worst = 0;
    const char* damage = nullptr;
    for (;;) {
        std::size_t n = std::min(decode.size() - i, played.size() - j);
        i += AgreeingRun(decode.data() + i, played.data() + j, n, tolerance, near, worst);
        j = i + lead + gapBytes;
        if (i == decode.size() || j == played.size())
            break;
        // The equal run may have taken a few zero bytes of the music into
        // the silence: go back to the start of the frame.
        i -= i % frame;
        j = i + lead + gapBytes;
        if (!SilentFrame(played, j, frame)) {
            damage = "the capture differs from the decode";
            break;
        }
        std::size_t resumed = FirstNonZero(played, j);
        if (resumed == played.size())
            break;  // silence to the end: the music stopped here
        std::size_t next = FirstNonZero(decode, i);
        if (next == decode.size()) {
            damage = "sound where the stream had ended";
            break;
        }
        if (resumed - j <= next - i || (resumed - j - (next - i)) % frame != 0) {
            damage = "the capture differs from the decode";
            break;
        }
        if (gaps++ == 0)
            firstGapAt = i;
        gapBytes += resumed - j - (next - i);
        j = i + lead + gapBytes;
    }
    const std::size_t musicEnd = j;
    std::printf("rate=%ld channels=%d lead=%zu music_end=%zu captured=%zu decode=%zu gaps=%zu near=%zu worst=%d "
                "lead_s=%.3f music_s=%.3f gap_s=%.3f first_gap_s=%.3f decode_s=%.3f captured_s=%.3f\n",
                rate, channels, lead, musicEnd, played.size(), decode.size(), gaps, near, worst, seconds(lead),
                seconds(i), seconds(gapBytes), gaps ? seconds(firstGapAt) : 0.0, seconds(decode.size()),
                seconds(played.size()));
    if (!damage && FirstNonZero(played, musicEnd) != played.size())
        damage = "sound where the stream had ended";
    if (damage) {
        std::printf("%s at %.3f s of music (byte %zu of the capture)\n", damage, seconds(i), musicEnd);
        return 1;
    }
    if (whole && i != decode.size()) {
        std::printf("only %.3f s of the stream's %.3f s reached the device\n", seconds(i), seconds(decode.size()));
        return 1;
    }
    return 0;
}

volatile std::sig_atomic_t stopWatching = 0;

void StopWatching(int) { stopWatching = 1; }

long long NowMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

std::string CurrentMode(Display* dpy)
{
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
    std::string mode = "none";
    if (!res)
        return mode;
    for (int i = 0; i < res->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(dpy, res, res->crtcs[i]);
        if (!info)
            continue;
        bool active = info->mode != None && info->noutput > 0;
        if (active)
            mode = std::to_string(info->width) + "x" + std::to_string(info->height);
        XRRFreeCrtcInfo(info);
        if (active)
            break;
    }
    XRRFreeScreenResources(res);
    return mode;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

int Watch(const char* file)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "capture_check: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    int rrEvent = 0, rrError = 0;
    bool randr = XRRQueryExtension(dpy, &rrEvent, &rrError);
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    if (randr)
        XRRSelectInput(dpy, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
    std::signal(SIGTERM, StopWatching);
    std::signal(SIGINT, StopWatching);

    std::string mode = randr ? CurrentMode(dpy) : "none";
    std::printf("%lld mode %s\n", NowMicroseconds(), mode.c_str());
    long long size = -1;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    while (!stopWatching) {
        struct stat st;
        long long now = stat(file, &st) == 0 ? (long long)st.st_size : -1;
        if (now != size) {
            size = now;
            std::printf("%lld size %lld\n", NowMicroseconds(), size);
        }
        bool modeEvent = false;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == UnmapNotify && e.xunmap.event == root)
                std::printf("%lld unmap 0x%lx\n", NowMicroseconds(), e.xunmap.window);
            else if ((e.type == ConfigureNotify && e.xconfigure.window == root) ||
                     (randr && (e.type == rrEvent + RRScreenChangeNotify || e.type == rrEvent + RRNotify)))
                modeEvent = true;
        }
        if (modeEvent) {
            std::string m = CurrentMode(dpy);
            if (m != mode) {
                mode = m;
                std::printf("%lld mode %s\n", NowMicroseconds(), mode.c_str());
            }
        }
        std::fflush(stdout);
        // The disk driver writes a chunk every few tens of milliseconds; a
        // 2 ms look is fine enough to order its last write against the
        // server's events.
        poll(&pfd, 1, 2);
    }
    XCloseDisplay(dpy);
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: capture_check tone WAV SECONDS RATE CHANNELS\n"
                         "       capture_check compare STREAM CAPTURED [--whole] [--tolerance N]\n"
                         "       capture_check decode STREAM RAW\n"
                         "       capture_check watch FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "tone" && argc == 6) {
        double seconds = std::atof(argv[3]);
        int rate = std::atoi(argv[4]);
        int channels = std::atoi(argv[5]);
        if (seconds <= 0 || rate <= 0 || channels < 1 || channels > 2)
            return Usage();
        return WriteTone(argv[2], seconds, rate, channels);
    }
    if (cmd == "compare" && argc >= 4) {
        bool whole = false;
        int tolerance = 0;
        for (int a = 4; a < argc; ++a) {
            if (std::strcmp(argv[a], "--whole") == 0)
                whole = true;
            else if (std::strcmp(argv[a], "--tolerance") == 0 && a + 1 < argc && std::atoi(argv[a + 1]) >= 0)
                tolerance = std::atoi(argv[++a]);
            else
                return Usage();
        }
        return Compare(argv[2], argv[3], whole, tolerance);
    }
    if (cmd == "decode" && argc == 4) {
        Bytes pcm;
        long rate = 0;
        int channels = 0;
        if (!Decode(argv[2], pcm, rate, channels))
            return 2;
        std::FILE* out = std::fopen(argv[3], "wb");
        bool ok = out && std::fwrite(pcm.data(), 1, pcm.size(), out) == pcm.size();
        if (out)
            ok = std::fclose(out) == 0 && ok;
        return ok ? 0 : 2;
    }
    if (cmd == "watch" && argc == 3)
        return Watch(argv[2]);
    return Usage();
}
