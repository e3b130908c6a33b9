// telvo-record: the show written to a video file, frame by frame as a display
// would show it, with its soundtrack. The same system code, pictures and
// sound kit as telvo, on the SDL2 layer with an offscreen display, a virtual
// clock and a sound device that plays in that clock's time.
#include "data_folder.h"
#include "layer_hooks.h"
#include "parallel_recording.h"
#include "platform.h"
#include "progress.h"
#include "recording.h"
#include "runtime_startup.h"
#include "segment_plan.h"
#include "video_file.h"
#include "virtual_audio.h"
#include "wave_output.h"
#include "worker_report.h"

#include <SDL.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace telvo::record {
namespace {

constexpr int kMaxFps = 1000;
constexpr int kMaxSide = 8192;
constexpr int kMaxJobs = 256;
constexpr std::size_t kWorkerPictureMemory = std::size_t(32) << 20;

const char kUsage[] =
    "usage: telvo-record [--data DIR] [--fps N] [--size WxH] [--frames N] [--lossless] [--jobs N] [--timings] OUT\n"
    "       telvo-record --help | --version\n";

void PrintHelp()
{
    std::printf("%s\n"
                "Records the show to the video file OUT, frame by frame as a display at N Hz\n"
                "would show it, with its soundtrack: the 22 pictures and fast_intro.mp3 of\n"
                "./data/ where it holds a picture, else of the sample set installed with it\n"
                "(%s), or of the folder --data names.\n"
                "\n"
                "OUT's extension chooses the container and codecs:\n"
                "%s"
                "\n"
                "  --data DIR  the pictures and the soundtrack of DIR, or of DIR/data\n"
                "  --fps N     display frames per second, 1 to %d (default 60)\n"
                "  --size WxH  the picture's size in pixels, each even and 16 to %d\n"
                "              (default 640x480, the show's own; 1920x1080 for HD)\n"
                "  --frames N  the first N display frames only: the show is ended after them\n"
                "              as if its window were closed, and the file holds their\n"
                "              pictures and sound (a preview)\n"
                "  --lossless  the pictures without loss (full colour resolution, lossless\n"
                "              H.264 or VP9): a master for editing, many times larger\n"
                "  --jobs N    record in N processes at once, each rendering and encoding a\n"
                "              stretch of the show, joined into OUT at the end (default: one\n"
                "              for each processor, %d here); 1 records in this process alone.\n"
                "              The file holds the same frames at the same times and the same\n"
                "              sound either way, with --lossless the very same pictures\n"
                "  --timings   at the end, say where the time went: rendering, reading the\n"
                "              pictures back, encoding\n"
                "  --help      this text\n"
                "  --version   the version of telvo this recorder belongs to\n"
                "\n"
                "The show runs on a virtual clock: each presented frame moves it on by\n"
                "exactly 1/N s, and the poll timer, the 7-second holds and the sound device\n"
                "all follow it. When the show waits for the sound device, the wait is in the\n"
                "same time and the display frames meanwhile repeat the picture on screen, as\n"
                "on a live display. So the file is the same on any machine, fast or slow: the\n"
                "show's 13,125 drawn frames, its holds and its soundtrack in step from the\n"
                "first sample, the sound still queued at the end included.\n"
                "\n"
                "Nothing appears on the screen, no display mode changes, and no display\n"
                "server is needed (SDL's offscreen video driver over EGL; where EGL is\n"
                "missing, hidden windows of the window system). Message boxes are written\n"
                "to stderr and answered with their default button.\n"
                "\n"
                "Progress goes to stderr: a bar on a terminal (frames drawn of the show's\n"
                "total, elapsed time, estimated time left), a plain line every 5 s otherwise.\n"
                "\n"
                "Exit status: 0 and a complete file; 1 when the show fails (a missing\n"
                "soundtrack, no picture at all, ...), a worker fails or the file cannot be\n"
                "written, with the reason on one line, and no file left behind; 2 for a\n"
                "wrong command line. The file is written as OUT.part and renamed to OUT once\n"
                "complete; the workers' files go to a folder OUT.parts-XXXXXX beside it.\n"
                "\n"
                "Examples:\n"
                "  telvo-record telvo.mp4                 the sample set, or ./data/ here\n"
                "  telvo-record --size 1920x1080 --data ~/my-show telvo-hd.mp4\n"
                "  cd build/show && ../telvo-record telvo.mp4   in a build tree\n",
                kUsage, InstalledSampleSet().c_str(), VideoFile::Formats(), kMaxFps, kMaxSide, Processors());
}

struct Options {
    int jobs = 0;  // 0: one for each processor
    // Set in a worker of a recording in parallel (hidden --worker SPEC):
    // what it records of the show, and the encoder's threads.
    bool worker = false;
    Span span;
    int threads = 0;
    int fps = 60;
    int width = 640;
    int height = 480;
    bool timings = false;
    bool lossless = false;
    int frames = 0;
    std::string out;
    std::string extension;
    std::string data;
};

// Takes a decimal number from 0 to 1000000 and leaves *value alone on failure. An empty string
// stops strtol at its start, 60x leaves it at the x, and a number too large for a long comes back
// as the largest long; all three are refused.
bool ParseInt(const char* text, int* value)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 1000000)
        return false;
    *value = int(v);
    return true;
}

// Returns -1 to go on, else the exit status.
int Parse(int argc, char** argv, Options* o)
{
    auto bad = [](const std::string& why) {
        std::fprintf(stderr, "telvo-record: %s\n%s", why.c_str(), kUsage);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        } else if (a == "--version") {
            std::printf("telvo-record %s\n", TELVO_VERSION);
            return 0;
        } else if (a == "--timings") {
            o->timings = true;
        } else if (a == "--lossless") {
            o->lossless = true;
        } else if (a == "--frames") {
            if (++i == argc || !ParseInt(argv[i], &o->frames) || o->frames < 1)
                return bad("--frames takes a whole number of at least 1");
        } else if (a == "--jobs") {
            if (++i == argc || !ParseInt(argv[i], &o->jobs) || o->jobs < 1 || o->jobs > kMaxJobs)
                return bad("--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs));
        } else if (a == "--worker") {
            if (++i == argc || !ParseWorkerSpec(argv[i], &o->span, &o->threads))
                return bad("--worker takes pictures:FIRST:END:THREADS or sound");
            o->worker = true;
        } else if (a == "--data") {
            if (++i == argc || !*argv[i])
                return bad("--data takes a folder");
            o->data = argv[i];
        } else if (a == "--fps") {
            if (++i == argc || !ParseInt(argv[i], &o->fps) || o->fps < 1 || o->fps > kMaxFps)
                return bad("--fps takes a whole number from 1 to " + std::to_string(kMaxFps));
        } else if (a == "--size") {
            std::string v = ++i < argc ? argv[i] : "";
            std::size_t x = v.find('x');
            if (x == std::string::npos || !ParseInt(v.substr(0, x).c_str(), &o->width) ||
                !ParseInt(v.substr(x + 1).c_str(), &o->height) || o->width < 16 || o->height < 16 ||
                o->width > kMaxSide || o->height > kMaxSide || o->width % 2 || o->height % 2)
                return bad("--size takes WxH, each even and from 16 to " + std::to_string(kMaxSide));
        } else if (a.size() > 1 && a[0] == '-') {
            return bad("unknown option " + a);
        } else if (o->out.empty()) {
            o->out = a;
        } else {
            return bad("one output file only");
        }
    }
    if (o->out.empty())
        return bad("no output file given");
    std::size_t dot = o->out.rfind('.');
    std::size_t slash = o->out.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        o->extension = o->out.substr(dot + 1);
    if (!VideoFile::KnownExtension(o->extension))
        return bad("OUT must end in " + VideoFile::Extensions());
    return -1;
}

// Where the recording stands, for the signals.
std::string partPath;
// Written by OnSignal and read by the present hook and once more after the show. volatile
// sig_atomic_t is the type the standard provides for a flag shared with a handler.
volatile std::sig_atomic_t signals = 0;

void OnSignal(int sig)
{
    // The first asks the show to end, and a copy of it changes nothing; a
    // second request ends the process at once.
    sdl::CloseSignal kind = sdl::ClassifyCloseSignal(sig);
    if (kind == sdl::CloseSignal::kCopy)
        return;
    if (signals++ > 0 || kind == sdl::CloseSignal::kAgain) {
        if (!partPath.empty())
            unlink(partPath.c_str());
        RemoveDataLink();
        _exit(1);
    }
}

// The show failed: the file is given up and removed, and the reason said.
// Returns the exit status.
int ShowFailed(VideoFile& file, Progress* progress, const std::string& reason)
{
    if (progress)
        progress->Close();
    file.Abandon();
    std::fprintf(stderr, "telvo-record: the show failed: %s\n", reason.c_str());
    std::remove(partPath.c_str());
    return 1;
}

void PrintTimings(const Recording& r, double showSeconds)
{
    Timings t = r.Measured();
    double readback = t.readback - t.waiting;
    std::fprintf(stderr,
                 "telvo-record: %lld display frames (%lld drawn), %.2f s of show recorded in %.2f s: "
                 "%.2fx real time\n"
                 "telvo-record: main thread: rendering %.2f s (%.0f%%), readback %.2f s (%.0f%%), "
                 "waiting for the encoder %.2f s (%.0f%%)\n"
                 "telvo-record: encoder thread: converting %.2f s, encoding and writing %.2f s (%.0f%% busy)\n",
                 static_cast<long long>(r.Frames()), static_cast<long long>(r.DrawnFrames()), showSeconds, t.total,
                 showSeconds / t.total, t.rendering, 100 * t.rendering / t.total, readback, 100 * readback / t.total,
                 t.waiting, 100 * t.waiting / t.total, t.encoder.converting, t.encoder.encoding,
                 100 * (t.encoder.converting + t.encoder.encoding) / t.total);
}

// Runs the show in this process and records what `o.span` takes of it: the
// whole show into OUT, written as OUT.part and renamed once complete; or, in
// a worker, its part into the file the recording that started it named,
// which it tells how far it is (worker_report.h). `data`: the data folder,
// said once the file could be made.
int RecordShow(const Options& o, const std::string& data)
{
    std::unique_ptr<WorkerReporter> report;
    if (o.worker) {
        // A worker goes with the recording that started it, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        report = std::make_unique<WorkerReporter>(kReportFd);
        partPath = o.out;
    } else {
        partPath = o.out + ".part";
    }
    std::string error;
    VideoFile::Settings settings{partPath, o.extension, o.width, o.height, o.fps, o.lossless};
    settings.pictures = o.span.pictures;
    settings.threads = o.threads;
    // A worker shares the machine with the others: a picture waiting for
    // its encoder only holds memory there.
    if (o.worker)
        settings.pictureMemory = kWorkerPictureMemory;
    std::unique_ptr<VideoFile> file = VideoFile::Create(settings, &error);
    if (!file) {
        std::fprintf(stderr, "telvo-record: %s\n", error.c_str());
        std::remove(partPath.c_str());
        return 1;
    }
    if (!o.worker)
        std::fprintf(stderr, "telvo-record: the pictures and soundtrack of %s\n", data.c_str());

    // With a frame limit, progress counts display frames against it; else
    // drawn frames against the show's.
    std::unique_ptr<Progress> progress;
    if (!o.worker)
        progress =
            std::make_unique<Progress>(stderr, isatty(STDERR_FILENO) != 0, o.frames > 0 ? o.frames : kShowFrames);
    Recording recording(*file, o.fps, o.width, o.height, o.frames, o.span, o.timings, progress.get());

    sdl::LayerHooks hooks;
    hooks.clockMs = [&] { return recording.Clock().NowMs(); };
    hooks.present = [&](bool drawn) {
        if (signals)
            recording.Interrupt();
        recording.Present(drawn);
        sdl::DropDrawing(!recording.DrawsNext());
        if (report)
            report->Progress(recording.ProgressDone());
    };
    hooks.contextEnding = [&] { recording.ContextEnding(); };
    hooks.messageBox = [&](const char* text, const char* caption, UINT type) {
        return recording.MessageBox(text, caption, type);
    };
    hooks.offscreenWidth = o.width;
    hooks.offscreenHeight = o.height;
    sdl::SetLayerHooks(std::move(hooks));
    sdl::DropDrawing(!recording.DrawsNext());
    sound::SetAudioSystemFactory([&recording] { return NewVirtualAudioSystem(recording.Clock(), recording); });
    // The kit ends the program after its box (no soundtrack, ...): the show
    // did not end its own way, and the recording failed. The process ends
    // through the normal exit processing, with the file closed.
    sound::SetProgramEnd([&] {
        const std::string& box = recording.LastBox();
        std::exit(ShowFailed(*file, progress.get(), box.empty() ? "the show ended the process" : box));
    });

    sdl::CatchCloseSignals(OnSignal);

    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW);
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string videoDriver = driver ? driver : "none";
    if (signals)
        recording.Interrupt();

    std::string reason;
    if (recording.Interrupted())
        reason = "interrupted";
    else if (!recording.PresentedAny())
        reason = recording.LastBox().empty() ? "the show did not start" : recording.LastBox();
    double showSeconds = double(recording.Clock().Now()) / double(recording.Clock().TicksPerSecond());
    if (!reason.empty())
        return ShowFailed(*file, progress.get(), reason);
    if (!recording.Finish(&error)) {
        std::fprintf(stderr, "telvo-record: %s\n", error.c_str());
        std::remove(partPath.c_str());
        return 1;
    }
    if (report) {
        Timings t = recording.Measured();
        report->Done(WorkerReport::Done{recording.FirstFrame(), recording.Frames(), recording.DrawnInSpan(),
                                        t.rendering, t.readback - t.waiting, t.waiting, t.encoder.converting,
                                        t.encoder.encoding, file->PictureDelay(), file->SoundEnd(), videoDriver});
        return 0;
    }
    if (std::rename(partPath.c_str(), o.out.c_str()) != 0) {
        std::fprintf(stderr, "telvo-record: cannot rename %s to %s: %s\n", partPath.c_str(), o.out.c_str(),
                     std::strerror(errno));
        std::remove(partPath.c_str());
        return 1;
    }
    if (o.timings)
        PrintTimings(recording, showSeconds);
    std::fprintf(stderr, "telvo-record: wrote %s: %lld frames at %d fps, %.2f s (SDL video driver: %s)\n",
                 o.out.c_str(), static_cast<long long>(recording.Frames()), o.fps, double(recording.Frames()) / o.fps,
                 videoDriver.c_str());
    return 0;
}

}  // namespace

int Main(int argc, char** argv)
{
    Options o;
    int parsed = Parse(argc, argv, &o);
    if (parsed >= 0)
        return parsed;
    // A worker runs where the recording that started it runs, with its data
    // folder as ./data/.
    if (o.worker)
        return RecordShow(o, "");

    // The file is named from here, before the working directory becomes
    // the data folder's.
    std::string error;
    if (o.out[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            std::fprintf(stderr, "telvo-record: cannot tell the current directory: %s\n", std::strerror(errno));
            return 1;
        }
        o.out = std::string(cwd) + "/" + o.out;
    }
    std::string data;
    if (!EnterDataFolder(o.data, &data, &error)) {
        std::fprintf(stderr, "telvo-record: %s\n", error.c_str());
        return 1;
    }

    int jobs = o.jobs > 0 ? o.jobs : Processors();
    // Workers are started through /proc/self/exe: where /proc is not
    // mounted (a bare chroot, some containers) the show is recorded in
    // this one process instead.
    if (jobs > 1 && access("/proc/self/exe", X_OK) != 0) {
        std::fprintf(stderr, "telvo-record: /proc is not mounted, so no workers can be started; recording in one "
                             "process\n");
        jobs = 1;
    }
    std::vector<Span> plan;
    if (jobs > 1)
        plan = PlanSegments(kShowFrames, o.frames, o.fps, jobs);
    if (plan.size() < 2)
        return RecordShow(o, data);

    ParallelRecording::Settings p;
    p.out = o.out;
    p.extension = o.extension;
    p.fps = o.fps;
    p.frameLimit = o.frames;
    p.jobs = jobs;
    p.timings = o.timings;
    p.data = data;
    p.plan = plan;
    p.workerArgs = {"--fps", std::to_string(o.fps), "--size", std::to_string(o.width) + "x" + std::to_string(o.height)};
    if (o.frames > 0)
        p.workerArgs.insert(p.workerArgs.end(), {"--frames", std::to_string(o.frames)});
    if (o.lossless)
        p.workerArgs.push_back("--lossless");
    // Their drawing timed apart from their reading back, as here.
    if (o.timings)
        p.workerArgs.push_back("--timings");
    return ParallelRecording(p).Run();
}

}  // namespace telvo::record

int main(int argc, char** argv) { return telvo::record::Main(argc, argv); }
