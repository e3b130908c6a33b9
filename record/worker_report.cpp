/*
 * Turns a worker's task and its reports into single lines of text and back. Each parser must stay
 * in step with its writer, field by field: WorkerSpec with ParseWorkerSpec, WorkerReporter with
 * ParseWorkerReport. A parser takes a line only when it matches to the last character, and leaves
 * the caller's results untouched otherwise.
 */
#include "worker_report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace telvo::record {

std::string WorkerSpec(const Span& span, int threads)
{
    if (!span.pictures)
        return "sound";
    return "pictures:" + std::to_string(span.firstDrawn) + ":" + std::to_string(span.endDrawn) + ":" +
           std::to_string(threads);
}

bool ParseWorkerSpec(const std::string& spec, Span* span, int* threads)
{
    if (spec == "sound") {
        *span = Span{0, -1, false, true};
        *threads = 0;
        return true;
    }
    long long first = 0, end = 0;
    int t = 0, used = 0;
    // The %n count is not part of sscanf's result; it exposes trailing text: "pictures:300:600:4x"
    // yields 3 values but used is 18 of 19. An end of -1 passes, while 300:300 is refused as an
    // empty span.
    if (std::sscanf(spec.c_str(), "pictures:%lld:%lld:%d%n", &first, &end, &t, &used) != 3 ||
        used != int(spec.size()) || first < 0 || end < -1 || (end >= 0 && end <= first) || t < 0)
        return false;
    *span = Span{first, end, true, false};
    *threads = t;
    return true;
}

bool ParseWorkerReport(const std::string& line, WorkerReport* report)
{
    // Filled locally because sscanf stores the times straight into done, even from a line that is
    // then refused.
    WorkerReport r;
    long long a = 0, b = 0, c = 0, delay = 0, end = 0;
    char driver[64] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "progress %lld%n", &a, &used) == 1 && used == int(line.size())) {
        r.kind = WorkerReport::kProgress;
        r.progress = a;
    } else if (WorkerReport::Done& d = r.done;
               std::sscanf(line.c_str(), "done %lld %lld %lld %lf %lf %lf %lf %lf %lld %lld %63s%n", &a, &b, &c,
                           &d.rendering, &d.readback, &d.waiting, &d.converting, &d.encoding, &delay, &end, driver,
                           &used) == 11 &&
               used == int(line.size()) && a >= 0 && b >= a && c >= 0 && delay >= -1 && end >= -1) {
        r.kind = WorkerReport::kDone;
        d.firstFrame = a;
        d.endFrame = b;
        d.drawn = c;
        d.pictureDelay = delay;
        d.soundEnd = end;
        d.videoDriver = driver;
    } else {
        return false;
    }
    *report = r;
    return true;
}

void WorkerReporter::Progress(std::int64_t done)
{
    auto now = std::chrono::steady_clock::now();
    // The first value goes out at once. After that, with 10 just written, 11 after 40 ms is
    // dropped and 12 after 120 ms is written.
    if (done == told_ || (told_ >= 0 && now - lastTold_ < std::chrono::milliseconds(100)))
        return;
    told_ = done;
    lastTold_ = now;
    Write("progress " + std::to_string(done));
}

void WorkerReporter::Done(const WorkerReport::Done& d)
{
    char line[256];
    std::string driver = d.videoDriver.empty() ? "none" : d.videoDriver;
    // The reader's %63s needs at least one character and stops at a space, hence "none" and the
    // underscores.
    std::replace(driver.begin(), driver.end(), ' ', '_');
    std::snprintf(line, sizeof line,
                  "done %" PRId64 " %" PRId64 " %" PRId64 " %.3f %.3f %.3f %.3f %.3f %" PRId64 " %" PRId64 " %.63s",
                  d.firstFrame, d.endFrame, d.drawn, d.rendering, d.readback, d.waiting, d.converting, d.encoding,
                  d.pictureDelay, d.soundEnd, driver.c_str());
    Write(line);
}

void WorkerReporter::Write(const std::string& line)
{
    // Short lines, far below the pipe's atomic size: written whole or not at
    // all. A recording that went away is no reason to stop here; it ends
    // this process itself.
    std::string text = line + "\n";
    // Only a write interrupted by a signal is repeated; after another error the line is dropped.
    ssize_t n;
    do
        n = write(fd_, text.data(), text.size());
    while (n < 0 && errno == EINTR);
}

}  // namespace telvo::record
