// A recording in parallel: the show's pictures cut into stretches
// (segment_plan.h), each rendered and encoded by a worker process of its own
// (this program again, told with --worker what to record), the sound by one
// more, and their files joined into OUT (segment_join.h). Up to `jobs`
// workers draw at a time, each stretch going to the next one free; one line
// of progress stands for them all. A worker that fails ends the recording:
// the others are stopped, and neither OUT nor any file of theirs is left
// behind; so does SIGINT or SIGTERM.
#ifndef TELVO_RECORD_PARALLEL_RECORDING_H
#define TELVO_RECORD_PARALLEL_RECORDING_H

#include "span.h"
#include "worker_report.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace telvo::record {

class Progress;

// The processors this process may run on.
int Processors();

class ParallelRecording {
public:
    struct Settings {
        std::string out;        // absolute
        std::string extension;  // its format's
        int fps = 60;
        std::int64_t frameLimit = 0;
        int jobs = 1;
        bool timings = false;
        std::string data;  // the data folder, said once the recording starts
        std::vector<Span> plan;
        // The options every worker is started with (size, rate, ...).
        std::vector<std::string> workerArgs;
    };

    explicit ParallelRecording(Settings settings);
    ~ParallelRecording();
    ParallelRecording(const ParallelRecording&) = delete;
    ParallelRecording& operator=(const ParallelRecording&) = delete;

    // Records and joins; returns the exit status, having said why on stderr
    // when it is not 0.
    int Run();

private:
    struct Job {
        Span span;
        std::string path;
        enum State { kWaiting, kRunning, kDone } state = kWaiting;
        std::int64_t progress = 0;
        std::int64_t frames = 0;
        WorkerReport::Done result;
    };
    struct Worker {
        pid_t pid = -1;
        std::size_t job = 0;
        int report = -1;  // read ends of its pipes
        int err = -1;
        std::string reportText, errText;
        std::vector<std::string> lines;  // what it wrote on stderr, kept
        bool said = false;               // it wrote a line of its own, not a box's
        bool done = false;               // its done report came
        std::string broken;              // a report that made no sense
    };

    bool Start(std::size_t job, std::string* error);
    void Poll();
    void Take(Worker& w, int fd, std::string& text, bool report);
    void Line(Worker& w, const std::string& line, bool report);
    // A worker ended with `status`; false when that ends the recording.
    bool Ended(Worker& w, int status);
    void Forward(const std::string& line);
    void StopAll();
    void CloseWorker(Worker& w);
    int Fail(const std::string& reason);
    void FailWithLines(const Worker& w, const std::string& reason);
    void Cleanup();
    void ShowProgress(bool force);
    bool Join(std::string* error);
    void PrintTimings(double seconds, double joinSeconds);

    Settings settings_;
    std::string dir_;                 // the workers' files
    std::string part_;                // OUT.part
    std::vector<Job> jobs_;           // the sound first, then the stretches in the show's order
    std::vector<std::size_t> order_;  // the stretches in the order they are handed out
    std::size_t nextInOrder_ = 0;
    std::vector<Worker> workers_;
    std::unique_ptr<Progress> progress_;
    std::vector<std::string> boxesShown_;
    int threads_ = 0;
};

}  // namespace telvo::record

#endif
