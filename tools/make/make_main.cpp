// telvo-make: a folder of photos and a song made into a show that telvo
// plays, telvo-record records and the web page and the Windows program
// publish. It only writes a data folder the show already reads.
#include "make_show.h"
#include "mp3_writer.h"
#include "options.h"
#include "photo_file.h"
#include "progress.h"
#include "show_folder.h"
#include "stop_flag.h"

#include <vips/vips8>

extern "C" {
#include <libavutil/log.h>
}

#include <clocale>
#include <malloc.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

telvo::make::StopFlag stopRequested;

extern "C" void RequestStop(int) { stopRequested.Raise(); }

// libvips' warnings (a tile that did not decode, what a loader read past)
// come to the user as the reason a photo was skipped, once.
void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Ctrl+C, a closed terminal or a polite kill end the run between two of its
// steps, through the same unwinding as a failure, which removes what was
// half made.
void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace telvo::make;
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    switch (ParseOptions(args, &options, &error)) {
    case Parsed::kHelp: PrintHelp(); return 0;
    case Parsed::kVersion: std::printf("telvo-make %s\n", TELVO_VERSION); return 0;
    case Parsed::kError: std::fprintf(stderr, "telvo-make: %s\n%s", error.c_str(), kUsage); return 2;
    case Parsed::kRun: break;
    }

    CatchStopSignals();
    // Memory handed back as soon as it is freed: a photo's rows and the
    // crop's analysis are blocks of a few hundred kilobytes to megabytes,
    // which glibc would otherwise take from its heaps once the first of
    // them is freed (its mapping threshold grows with each freed mapping)
    // and keep there, spread over one heap per thread. Measured in
    // bench/README-make.md: a fifth less at the peak, no slower.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "telvo-make: libvips does not start: %s\n", vips_error_buffer());
        return 1;
    }
    // Numbers go to FFmpeg's filter descriptions with a point, whatever
    // the locale; no operation is repeated, so libvips keeps no cache.
    std::setlocale(LC_NUMERIC, "C");
    g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), Quiet, nullptr);
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    // The libraries' own notes (a damaged packet, the loudness scanner's
    // summary) stay off the terminal: what matters is in our messages.
    av_log_set_level(AV_LOG_FATAL);
    OpenPhotoLoaders();

    int status = 0;
    Progress progress(stderr, isatty(STDERR_FILENO) != 0);
    try {
        std::string summary = MakeShow(options, stopRequested, progress);
        std::fputs(summary.c_str(), stdout);
    } catch (const Stopped&) {
        progress.Close();
        std::fprintf(stderr, "telvo-make: interrupted; nothing was changed\n");
        status = 130;
    } catch (const std::exception& e) {
        progress.Close();
        std::fprintf(stderr, "telvo-make: %s\n", e.what());
        status = 1;
    }
    vips_shutdown();
    return status;
}
