// telvo-make's progress on stderr, as the recorder shows its own: one line
// redrawn in place on a terminal, a plain line every few seconds otherwise
// (a log, a pipe). The music's thread and the photos' report to it alike.
#ifndef TELVO_MAKE_PROGRESS_H
#define TELVO_MAKE_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace telvo::make {

class Progress {
public:
    Progress(std::FILE* out, bool terminal);

    void PhotosLooked(std::size_t done, std::size_t total);
    void PhotosFitted(int done, int total);
    void Music(double share);
    // A line of its own (a skipped photo), kept apart from the progress line.
    void Line(const std::string& text);
    // Ends the progress line, so that what follows starts on a line of its own.
    void Close();

private:
    using Clock = std::chrono::steady_clock;
    void Draw(bool force);

    std::mutex mutex_;
    std::FILE* out_;
    bool terminal_;
    Clock::time_point start_, lastDrawn_;
    bool drawn_ = false, open_ = false;
    std::size_t looked_ = 0, toLook_ = 0;
    int fitted_ = 0, toFit_ = 0;
    double music_ = -1;
};

}  // namespace telvo::make

#endif
