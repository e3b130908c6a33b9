// The recording's progress on stderr: a bar redrawn in place on a terminal,
// a plain line every few seconds otherwise (a log, a pipe).
#ifndef TELVO_RECORD_PROGRESS_H
#define TELVO_RECORD_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace telvo::record {

class Progress {
public:
    Progress(std::FILE* out, bool terminal, std::int64_t total);

    // `done` of the total, and seconds of the show recorded so far. Draws
    // only now and then; `force` draws at once.
    void Update(std::int64_t done, double showSeconds, bool force = false);
    // Ends the bar's line, so that what follows starts on a line of its own.
    void Close();

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* out_;
    bool terminal_;
    std::int64_t total_;
    Clock::time_point start_;
    Clock::time_point lastDrawn_;
    bool drawn_ = false;
    bool open_ = false;  // a bar is on the current line
};

}  // namespace telvo::record

#endif
