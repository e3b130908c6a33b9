/*
 * Turns a count of work done into a percentage and an estimate of the time left, written at a
 * limited rate. On a terminal Update leaves its line unfinished, so Close has to come before other
 * text.
 */
#include "progress.h"

#include <algorithm>
#include <string>

namespace telvo::record {
namespace {

std::string MinutesSeconds(double seconds)
{
    // Rounded to the nearest second; minutes run on past the hour, so 3725.6 gives 62:06.
    long s = long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

// A total of at least 1 keeps Update from dividing by zero.
Progress::Progress(std::FILE* out, bool terminal, std::int64_t total)
    : out_(out), terminal_(terminal), total_(std::max<std::int64_t>(total, 1)), start_(Clock::now())
{
}

void Progress::Update(std::int64_t done, double showSeconds, bool force)
{
    auto now = Clock::now();
    // A terminal gets a few redraws a second; a log a line every 5 s.
    auto every = terminal_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
    if (!force && drawn_ && now - lastDrawn_ < every)
        return;
    drawn_ = true;
    lastDrawn_ = now;

    double elapsed = std::chrono::duration<double>(now - start_).count();
    // Capped, as a share above 1 would make the bar's unfilled length negative.
    double share = std::min(1.0, double(done) / double(total_));
    // Assumes a steady pace: 30 s at a share of 0.25 leaves 30 / 0.25 - 30 = 90 s, shown as ~1:30.
    std::string left = share > 0.005 ? "~" + MinutesSeconds(elapsed / share - elapsed) : "--:--";
    if (terminal_) {
        constexpr int kWidth = 30;
        int filled = int(share * kWidth);
        std::string bar(std::size_t(filled), '#');
        bar.append(std::size_t(kWidth - filled), '.');
        std::fprintf(out_, "\r[%s] %3d%%  frame %lld of %lld  show %s  elapsed %s  left %s  ", bar.c_str(),
                     int(share * 100), static_cast<long long>(done), static_cast<long long>(total_),
                     MinutesSeconds(showSeconds).c_str(), MinutesSeconds(elapsed).c_str(), left.c_str());
        open_ = true;
    } else {
        std::fprintf(out_, "telvo-record: %3d%%  frame %lld of %lld  show %s  elapsed %s  left %s\n", int(share * 100),
                     static_cast<long long>(done), static_cast<long long>(total_), MinutesSeconds(showSeconds).c_str(),
                     MinutesSeconds(elapsed).c_str(), left.c_str());
    }
    std::fflush(out_);
}

void Progress::Close()
{
    if (open_)
        std::fputc('\n', out_);
    // A repeated Close then adds no empty line.
    open_ = false;
    std::fflush(out_);
}

}  // namespace telvo::record
