/*
 * Records the show as one process for the sound and several for stretches of pictures, then joins
 * their pieces into one output file. Run starts copies of this program through Start and reads two
 * pipes from each, one for reports and one for messages. Poll and Take gather that text, Line
 * files it under the worker's job, and Ended judges the worker once its process is gone. Job 0 is
 * the sound; the picture stretches follow from job 1 in the order of the plan, which Join relies
 * on. The signal handler works from file-wide variables that Run, Start and the stopping code keep
 * current.
 */
#include "parallel_recording.h"

#include "data_folder.h"
#include "formats.h"
#include "progress.h"
#include "recording.h"
#include "runtime_startup.h"
#include "segment_join.h"
#include "segment_plan.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace telvo::record {
namespace {

using Clock = std::chrono::steady_clock;

// llvmpipe's drawing threads in each worker, where the caller has not set
// them: with a worker on every processor more of them only wait on each
// other.
constexpr const char* kDrawingThreads = "LP_NUM_THREADS=2";

// What the signal handler needs, set before it is installed: the workers
// running, and the files to remove.
constexpr int kMostWorkers = 512;
// A slot above zero holds the process number of a running worker; zero means free. Start fills
// slots, and they are cleared once waitpid has returned for the process.
volatile pid_t runningPids[kMostWorkers];
std::vector<std::string>* filesToRemove = nullptr;
// Counts close signals other than copies. Run reads it on each turn of its loop, and the joining
// step through a callback, so a first signal ends the recording from ordinary code.
volatile std::sig_atomic_t signalsTaken = 0;

// Takes the list in order. unlink refuses a directory, so the folder falls through to rmdir, which
// removes it only when empty; the pieces inside must therefore stand before it in the list. Files
// never made, or already renamed, fail both calls and are passed over.
void RemoveFiles()
{
    if (!filesToRemove)
        return;
    // The folder last, once empty.
    for (const std::string& f : *filesToRemove)
        if (unlink(f.c_str()) != 0)
            rmdir(f.c_str());
}

void OnSignal(int sig)
{
    // The first stops the recording in its own time, and a copy of it (the
    // same signal again at once, as to a process group) changes nothing; a
    // second request stops it at once.
    sdl::CloseSignal kind = sdl::ClassifyCloseSignal(sig);
    if (kind == sdl::CloseSignal::kCopy)
        return;
    if (signalsTaken++ == 0 && kind == sdl::CloseSignal::kFirst)
        return;
    // Reached by a second request, or by a first one not classed as kFirst. _exit runs no
    // destructors, so the workers are killed and the files removed here by hand.
    for (volatile pid_t& pid : runningPids)
        if (pid > 0)
            kill(pid, SIGKILL);
    RemoveFiles();
    RemoveDataLink();
    _exit(1);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

const char kBoxLine[] = "telvo-record: message box ";

// The array's size counts its closing zero, hence the minus one. A line shorter than the prefix
// compares unequal.
bool IsBoxLine(const std::string& line) { return line.compare(0, sizeof kBoxLine - 1, kBoxLine) == 0; }

// sigabbrev_np gives the name without its prefix, so SIGKILL comes back as "KILL". A number it has
// no name for is shown as digits.
std::string SignalName(int sig)
{
    const char* name = sigabbrev_np(sig);
    return name ? std::string("SIG") + name : std::to_string(sig);
}

}  // namespace

// Counts the processors this process may run on, not those of the machine: bound to 4 of 16, it
// gives 4. If the mask cannot be read, the processors online are used, and at the least 1.
int Processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

ParallelRecording::ParallelRecording(Settings settings) : settings_(std::move(settings))
{
    part_ = settings_.out + ".part";
    // The sound first: it takes no drawing, and its worker ends early.
    jobs_.emplace_back().span = Span{0, -1, false, true};
    for (const Span& s : settings_.plan)
        jobs_.emplace_back().span = s;
    // The stretches handed out longest first: a worker goes through the
    // show up to its stretch without drawing, and that takes longer the
    // later the stretch, so the late ones go first and the short ones
    // fill in at the end.
    for (std::size_t i = 1; i < jobs_.size(); ++i)
        order_.push_back(i);
    std::reverse(order_.begin(), order_.end());
    // The division rounds up: 8 processors and 3 jobs give (16 + 2) / 3 = 6 encoder threads for
    // each worker.
    int processors = Processors();
    // Twice the processors in encoder threads: a worker's encoder waits for
    // its pictures now and then, and its drawing for the encoder.
    threads_ = std::max(1, (2 * processors + settings_.jobs - 1) / std::max(1, settings_.jobs));
}

// Runs after success too. The pieces and their folder go then, while the finished recording stays,
// as its final name is not on the list of files to remove.
ParallelRecording::~ParallelRecording()
{
    StopAll();
    Cleanup();
}

int ParallelRecording::Run()
{
    auto started = Clock::now();
    // The folder is made beside the output file. mkdtemp writes the chosen name over the X's, so
    // it needs a writable copy closed with a zero.
    std::string pattern = settings_.out + ".parts-XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "telvo-record: cannot write %s: %s\n", pattern.substr(0, pattern.rfind('/')).c_str(),
                     std::strerror(errno));
        return 1;
    }
    dir_ = dir.data();
    std::fprintf(stderr, "telvo-record: the pictures and soundtrack of %s\n", settings_.data.c_str());
    // For the signal handler: made before it is installed, unchanged after.
    static std::vector<std::string> files;
    files.clear();
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        jobs_[i].path =
            dir_ + (i == 0 ? std::string("/sound.") : "/pictures-" + std::to_string(i) + ".") + settings_.extension;
        files.push_back(jobs_[i].path);
    }
    files.push_back(dir_);
    files.push_back(part_);
    filesToRemove = &files;
    signalsTaken = 0;
    sdl::CatchCloseSignals(OnSignal);

    std::int64_t total = settings_.frameLimit > 0 ? settings_.frameLimit : kShowFrames;
    progress_ = std::make_unique<Progress>(stderr, isatty(STDERR_FILENO) != 0, total);

    std::string error;
    // The sound is started here because order_ holds the picture jobs alone.
    if (!Start(0, &error))
        return Fail(error);
    for (;;) {
        if (signalsTaken)
            return Fail("the show failed: interrupted");
        // Hand out stretches while workers are free.
        while (nextInOrder_ < order_.size() && std::count_if(workers_.begin(), workers_.end(), [this](const Worker& w) {
                                                   return jobs_[w.job].span.pictures;
                                               }) < settings_.jobs) {
            std::size_t job = order_[nextInOrder_++];
            if (jobs_[job].state != Job::kWaiting)
                continue;
            if (!Start(job, &error))
                return Fail(error);
        }
        if (workers_.empty())
            break;
        Poll();
        for (std::size_t i = 0; i < workers_.size();) {
            int status = 0;
            // Asks without waiting, so one worker still running does not hold up the others. After
            // an erase the index stays, since the next worker has moved into its place.
            pid_t r = waitpid(workers_[i].pid, &status, WNOHANG);
            if (r == 0) {
                ++i;
                continue;
            }
            Worker w = std::move(workers_[i]);
            workers_.erase(workers_.begin() + std::ptrdiff_t(i));
            // Once waited for, the process number may be given to another process; the slot is
            // cleared so that the signal handler does not kill a stranger.
            for (volatile pid_t& pid : runningPids)
                if (pid == w.pid)
                    pid = 0;
            // A failed waitpid is passed on as status -1. When Ended returns false it has already
            // stopped the workers, printed the reason and removed the files, so Fail is not called
            // again.
            if (!Ended(w, r < 0 ? -1 : status))
                return 1;
        }
        ShowProgress(false);
    }
    ShowProgress(true);
    progress_->Close();

    auto joining = Clock::now();
    if (!Join(&error))
        return Fail(error);
    auto end = Clock::now();
    const Job& sound = jobs_[0];
    if (settings_.timings)
        PrintTimings(std::chrono::duration<double>(end - started).count(),
                     std::chrono::duration<double>(end - joining).count());
    std::fprintf(stderr,
                 "telvo-record: wrote %s: %lld frames at %d fps, %.2f s, in %zu stretches by %d workers (SDL video "
                 "driver: %s)\n",
                 settings_.out.c_str(), static_cast<long long>(sound.result.endFrame), settings_.fps,
                 double(sound.result.endFrame) / settings_.fps, jobs_.size() - 1, settings_.jobs,
                 jobs_[1].result.videoDriver.c_str());
    return 0;
}

// Spawns this program again with a span and a file to write, and adds it to workers_. On failure
// the pipe ends opened here are closed and the job keeps its state.
bool ParallelRecording::Start(std::size_t job, std::string* error)
{
    Job& j = jobs_[job];
    int report[2], err[2];
    // O_CLOEXEC keeps these pipe ends out of workers started later. One that inherited a writing
    // end would hold the pipe open, and its end would not be seen when the worker it belongs to
    // exits.
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = std::string("cannot start a worker: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        *error = std::string("cannot start a worker: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    std::vector<std::string> args{"telvo-record"};
    args.insert(args.end(), settings_.workerArgs.begin(), settings_.workerArgs.end());
    args.insert(args.end(), {"--worker", WorkerSpec(j.span, threads_), j.path});
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    bool drawingThreadsSet = false;
    // A value set by the caller, whatever it is, is passed on; the default is added only when the
    // name is absent. The 15 is the length of "LP_NUM_THREADS=".
    for (char** e = environ; *e; ++e) {
        env.push_back(*e);
        drawingThreadsSet = drawingThreadsSet || std::strncmp(*e, "LP_NUM_THREADS=", 15) == 0;
    }
    if (!drawingThreadsSet)
        env.push_back(const_cast<char*>(kDrawingThreads));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    // /proc/self/exe names the running program itself, whatever path it was started by.
    // posix_spawn returns its error number, so the message below uses r and not errno.
    int r = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must let go of the writing ends, or reading would never come to the end of the
    // pipes.
    close(report[1]);
    close(err[1]);
    if (r != 0) {
        close(report[0]);
        close(err[0]);
        *error = std::string("cannot start a worker: ") + std::strerror(r);
        return false;
    }
    for (volatile pid_t& slot : runningPids)
        if (slot <= 0) {
            slot = pid;
            break;
        }
    // Only the reading ends are changed, so Take can read until nothing is left while the worker's
    // own writes still wait when a pipe is full.
    SetNonBlocking(report[0]);
    SetNonBlocking(err[0]);
    Worker w;
    w.pid = pid;
    w.job = job;
    w.report = report[0];
    w.err = err[0];
    workers_.push_back(std::move(w));
    j.state = Job::kRunning;
    return true;
}

// Waits for output from any worker, then tries every pipe, since a read with nothing to give
// returns at once. If all pipes are closed while a worker still runs, the call is a plain 100 ms
// pause.
void ParallelRecording::Poll()
{
    std::vector<pollfd> fds;
    for (const Worker& w : workers_) {
        if (w.report >= 0)
            fds.push_back(pollfd{w.report, POLLIN, 0});
        if (w.err >= 0)
            fds.push_back(pollfd{w.err, POLLIN, 0});
    }
    // A worker's end comes as the end of its pipes, or, should it leave
    // them open to another process, at the next look within 100 ms.
    if (poll(fds.data(), fds.size(), 100) <= 0)
        return;
    for (Worker& w : workers_) {
        Take(w, w.report, w.reportText, true);
        Take(w, w.err, w.errText, false);
    }
}

// Reads all there is and hands on whole lines. A line cut by the end of a read stays in `text`
// until the rest arrives; if the pipe ends first, it is handed on as it is. The descriptor is then
// closed and set to -1, which makes later calls return at once.
void ParallelRecording::Take(Worker& w, int fd, std::string& text, bool report)
{
    if (fd < 0)
        return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;  // nothing more just now
        if (n == 0) {
            if (!text.empty())
                Line(w, text, report);
            text.clear();
            close(fd);
            (report ? w.report : w.err) = -1;
            return;
        }
        text.append(buffer, std::size_t(n));
        std::size_t at;
        while ((at = text.find('\n')) != std::string::npos) {
            Line(w, text.substr(0, at), report);
            text.erase(0, at + 1);
        }
    }
}

void ParallelRecording::Line(Worker& w, const std::string& line, bool report)
{
    Job& job = jobs_[w.job];
    if (!report) {
        // Notes that the worker gave a message of its own besides the boxes, so that FailWithLines
        // does not add a general reason after it.
        w.said = w.said || (!IsBoxLine(line) && line.compare(0, 14, "telvo-record: ") == 0);
        // The sound's worker goes through the whole show as a recording in
        // one process does: its message boxes are the show's, said as they
        // come. The others' are the same boxes again.
        if (!job.span.pictures) {
            Forward(line);
        } else {
            // The last lines, however many a worker writes.
            constexpr std::size_t kLinesKept = 200;
            if (w.lines.size() == kLinesKept)
                w.lines.erase(w.lines.begin());
            w.lines.push_back(line);
        }
        return;
    }
    WorkerReport r;
    // A report that cannot be read does not stop the worker here, but Ended then counts it as
    // failed even with exit status 0.
    if (!ParseWorkerReport(line, &r)) {
        w.broken = line;
        return;
    }
    if (r.kind == WorkerReport::kProgress) {
        job.progress = r.progress;
    } else {
        job.result = r.done;
        w.done = true;
    }
}

void ParallelRecording::Forward(const std::string& line)
{
    progress_->Close();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (IsBoxLine(line))
        boxesShown_.push_back(line);
}

// Judges a worker already waited for and taken out of workers_. Returns false after a failure it
// has itself reported and cleaned up.
bool ParallelRecording::Ended(Worker& w, int status)
{
    // What is left in its pipes.
    if (w.report >= 0)
        Take(w, w.report, w.reportText, true);
    if (w.err >= 0)
        Take(w, w.err, w.errText, false);
    CloseWorker(w);
    Job& job = jobs_[w.job];
    // Stopped for a stretch the frame limit leaves without a frame.
    if (job.state == Job::kDone)
        return true;
    std::string who = job.span.pictures
                          ? "the worker for drawn frames " + std::to_string(job.span.firstDrawn) +
                                (job.span.endDrawn < 0 ? " on" : " to " + std::to_string(job.span.endDrawn - 1))
                          : "the worker for the sound";
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string reason =
            who + (status == -1          ? " was lost"
                   : WIFSIGNALED(status) ? " was ended by " + SignalName(WTERMSIG(status))
                                         : " failed with status " + std::to_string(WEXITSTATUS(status)));
        FailWithLines(w, reason);
        return false;
    }
    if (!w.done || !w.broken.empty()) {
        FailWithLines(w, who + " ended without saying what it recorded" +
                             (w.broken.empty() ? "" : " (it said \"" + w.broken + "\")"));
        return false;
    }
    job.state = Job::kDone;
    for (const std::string& line : w.lines)
        if (!IsBoxLine(line))
            Forward(line);
    // With a limit of 600 frames, a stretch that would begin beyond it has equal first and end
    // frames. Later stretches were handed out earlier, so they may be running and are killed;
    // Run's loop waits for them and Ended accepts them by their state.
    if (job.span.pictures && job.result.endFrame == job.result.firstFrame) {
        // The frame limit came before this stretch: none after it has a
        // frame either.
        for (std::size_t i = w.job + 1; i < jobs_.size(); ++i)
            jobs_[i].state = Job::kDone;
        for (Worker& other : workers_)
            if (other.job > w.job)
                kill(other.pid, SIGKILL);
    }
    return true;
}

void ParallelRecording::CloseWorker(Worker& w)
{
    if (w.report >= 0)
        close(w.report);
    if (w.err >= 0)
        close(w.err);
    w.report = w.err = -1;
}

void ParallelRecording::StopAll()
{
    // All are killed before the first wait, so they end together and not one after another.
    for (Worker& w : workers_)
        kill(w.pid, SIGKILL);
    for (Worker& w : workers_) {
        while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        CloseWorker(w);
        for (volatile pid_t& pid : runningPids)
            if (pid == w.pid)
                pid = 0;
    }
    workers_.clear();
}

// The workers are stopped before Cleanup, so none can still write into the folder being removed.
// Returns the exit status for Run to pass on.
int ParallelRecording::Fail(const std::string& reason)
{
    StopAll();
    if (progress_)
        progress_->Close();
    std::fprintf(stderr, "telvo-record: %s\n", reason.c_str());
    Cleanup();
    return 1;
}

void ParallelRecording::FailWithLines(const Worker& w, const std::string& reason)
{
    StopAll();
    progress_->Close();
    // What the worker said, but the boxes said already; its own reason is
    // then the last line, as from a recording in one process.
    std::vector<std::string> shown = boxesShown_;
    // Each box shown earlier cancels one equal line: shown twice and said three times, it is
    // printed once more. The sound's worker keeps no lines here, as its own were forwarded when
    // they came.
    for (const std::string& line : w.lines) {
        auto box = std::find(shown.begin(), shown.end(), line);
        if (box != shown.end()) {
            shown.erase(box);
            continue;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!w.said)
        std::fprintf(stderr, "telvo-record: %s\n", reason.c_str());
    Cleanup();
}

void ParallelRecording::Cleanup()
{
    RemoveFiles();
    // With the list gone, a later call, such as the destructor's after a failure, removes nothing.
    filesToRemove = nullptr;
}

// Under a frame limit a finished stretch counts its display frames, so 500 to 750 adds 250;
// otherwise it counts its drawn frames, which DisplayFrameOfDrawn turns into a place in the show
// before dividing by the frame rate.
void ParallelRecording::ShowProgress(bool force)
{
    std::int64_t done = 0;
    for (const Job& j : jobs_) {
        if (!j.span.pictures)
            continue;
        bool limited = settings_.frameLimit > 0;
        if (j.state == Job::kDone)
            done += limited ? j.result.endFrame - j.result.firstFrame : j.result.drawn;
        else
            done += j.progress;
    }
    double seconds = double(settings_.frameLimit > 0 ? done : DisplayFrameOfDrawn(done, settings_.fps)) / settings_.fps;
    progress_->Update(done, seconds, force);
}

// Checks that the pieces follow each other without a gap or overlap: 0 to 500 must be followed by
// one starting at 500. The first empty stretch ends the list, and the pictures must end on the
// same display frame as the sound's recording.
bool ParallelRecording::Join(std::string* error)
{
    std::vector<JoinPiece> pieces;
    std::int64_t end = 0;
    for (std::size_t i = 1; i < jobs_.size(); ++i) {
        const WorkerReport::Done& r = jobs_[i].result;
        if (r.endFrame == r.firstFrame)
            break;
        if (r.firstFrame != end) {
            *error = "the stretches do not join: one ends before display frame " + std::to_string(end) +
                     ", the next starts at " + std::to_string(r.firstFrame);
            return false;
        }
        pieces.push_back(JoinPiece{jobs_[i].path, r.firstFrame, r.endFrame, r.pictureDelay});
        end = r.endFrame;
    }
    if (end != jobs_[0].result.endFrame) {
        *error = "the pictures end at display frame " + std::to_string(end) + ", the sound's recording at " +
                 std::to_string(jobs_[0].result.endFrame);
        return false;
    }
    if (!JoinSegments(
            part_, *FindFormat(settings_.extension), settings_.fps, jobs_[0].path, jobs_[0].result.soundEnd, pieces,
            [] { return signalsTaken != 0; }, error))
        return false;
    // The output's name is taken only by a complete file. Both names lie in the same folder, so
    // the rename puts it in place in one step, replacing an older file.
    if (std::rename(part_.c_str(), settings_.out.c_str()) != 0) {
        *error = "cannot rename " + part_ + " to " + settings_.out + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The sums leave out the sound's worker. They add time from processes running side by side and so
// can exceed the time that passed: four workers rendering 10 s each give 40 s. A show of 60 s
// recorded in 20 s prints as 3.00x.
void ParallelRecording::PrintTimings(double seconds, double joinSeconds)
{
    WorkerReport::Done sum;
    for (std::size_t i = 1; i < jobs_.size(); ++i) {
        const WorkerReport::Done& r = jobs_[i].result;
        sum.drawn += r.drawn;
        sum.rendering += r.rendering;
        sum.readback += r.readback;
        sum.waiting += r.waiting;
        sum.converting += r.converting;
        sum.encoding += r.encoding;
    }
    std::int64_t frames = jobs_[0].result.endFrame;
    double show = double(frames) / settings_.fps;
    // The "2" printed when LP_NUM_THREADS is not set must agree with kDrawingThreads, which Start
    // hands to the workers in that case.
    std::fprintf(stderr,
                 "telvo-record: %lld display frames (%lld drawn), %.2f s of show recorded in %.2f s: "
                 "%.2fx real time\n"
                 "telvo-record: %zu stretches by %d workers (LP_NUM_THREADS %s, %d encoder threads each), "
                 "and one for the sound\n"
                 "telvo-record: workers' main threads together: rendering %.2f s, readback %.2f s, "
                 "waiting for the encoder %.2f s\n"
                 "telvo-record: workers' encoder threads together: converting %.2f s, encoding and writing %.2f s\n"
                 "telvo-record: joining %.2f s\n",
                 static_cast<long long>(frames), static_cast<long long>(sum.drawn), show, seconds, show / seconds,
                 jobs_.size() - 1, settings_.jobs, std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "2",
                 threads_, sum.rendering, sum.readback, sum.waiting, sum.converting, sum.encoding, joinSeconds);
    std::string starts;
    for (std::size_t i = 1; i < jobs_.size(); ++i)
        if (jobs_[i].result.endFrame > jobs_[i].result.firstFrame)
            starts += (starts.empty() ? "" : " ") + std::to_string(jobs_[i].result.firstFrame);
    std::fprintf(stderr, "telvo-record: the stretches start at display frames %s\n", starts.c_str());
}

}  // namespace telvo::record
