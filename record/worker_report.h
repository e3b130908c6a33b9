// Between a recording in parallel and its workers: how a worker is told what
// to record (the hidden option --worker SPEC), and what it tells back, a
// line at a time on a pipe of its own, descriptor kReportFd in the worker.
#ifndef TELVO_RECORD_WORKER_REPORT_H
#define TELVO_RECORD_WORKER_REPORT_H

#include "span.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace telvo::record {

constexpr int kReportFd = 3;

// SPEC: "pictures:FIRST:END:THREADS" (END -1: to the end of the show) or
// "sound".
std::string WorkerSpec(const Span& span, int threads);
bool ParseWorkerSpec(const std::string& spec, Span* span, int* threads);

struct WorkerReport {
    // What a worker recorded, once it is done: the display frames from
    // `firstFrame` up to, not with, `endFrame` (both the show's), `drawn` of
    // them drawn; and where its time went, in seconds.
    struct Done {
        std::int64_t firstFrame = 0;
        std::int64_t endFrame = 0;
        std::int64_t drawn = 0;
        double rendering = 0;
        double readback = 0;
        double waiting = 0;
        double converting = 0;
        double encoding = 0;
        // As VideoFile::PictureDelay and VideoFile::SoundEnd.
        std::int64_t pictureDelay = -1;
        std::int64_t soundEnd = -1;
        // SDL's video driver it ran on: one word.
        std::string videoDriver;
    };

    enum Kind { kProgress, kDone } kind = kProgress;
    // How far it is: as Recording::ProgressDone.
    std::int64_t progress = 0;
    Done done;
};

// One line (without its newline) as a worker writes it; false for anything
// else.
bool ParseWorkerReport(const std::string& line, WorkerReport* report);

// The worker's side: writes its reports to `fd`, progress a few times a
// second at most.
class WorkerReporter {
public:
    explicit WorkerReporter(int fd) : fd_(fd) {}
    void Progress(std::int64_t done);
    void Done(const WorkerReport::Done& done);

private:
    void Write(const std::string& line);

    int fd_;
    std::int64_t told_ = -1;
    std::chrono::steady_clock::time_point lastTold_;
};

}  // namespace telvo::record

#endif
