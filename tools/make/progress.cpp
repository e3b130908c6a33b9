/*
 * Keeps the latest counts of the photo and music work and draws them as one status text. The
 * reporting methods store their numbers under the mutex and call Draw, which limits how often it
 * prints unless forced. `open_` records that a terminal line has no newline yet, so Line and Close
 * know whether to clear or end it.
 */
#include "progress.h"

#include "show_shape.h"

#include <cmath>

namespace telvo::make {

Progress::Progress(std::FILE* out, bool terminal)
    : out_(out), terminal_(terminal), start_(Clock::now()), lastDrawn_(start_)
{
}

void Progress::PhotosLooked(std::size_t done, std::size_t total)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Forced only when the total is first reached; repeating the final count waits its turn like
    // other updates.
    bool last = done == total && looked_ != total;
    looked_ = done;
    toLook_ = total;
    Draw(last);
}

void Progress::PhotosFitted(int done, int total)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fitted_ = done;
    toFit_ = total;
    Draw(done == total);
}

void Progress::Music(double share)
{
    std::lock_guard<std::mutex> lock(mutex_);
    music_ = share;
    Draw(false);
}

void Progress::Line(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_)
        std::fputs("\r\033[K", out_);
    std::fprintf(out_, "telvo-make: %s\n", text.c_str());
    // Cleared first, then set again by Draw once the status line is back below the message.
    if (open_) {
        open_ = false;
        Draw(true);
    }
    std::fflush(out_);
}

void Progress::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_)
        std::fputc('\n', out_);
    open_ = false;
    std::fflush(out_);
}

// The caller must hold `mutex_`, which is not recursive, so locking it here would deadlock.
void Progress::Draw(bool force)
{
    auto now = Clock::now();
    auto every = terminal_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
    // `drawn_` lets the first report through at once, though `lastDrawn_` starts at the creation
    // time.
    if (!force && drawn_ && now - lastDrawn_ < every)
        return;
    drawn_ = true;
    lastDrawn_ = now;
    std::string text;
    if (toLook_ > 0)
        text += "photos " + std::to_string(looked_) + " of " + std::to_string(toLook_) + " looked at";
    if (toFit_ > 0)
        text += (text.empty() ? "" : ", ") + std::string("photos fitted ") + std::to_string(fitted_) + " of " +
                std::to_string(toFit_);
    // Negative means no music report yet. Rounding down makes a share of 0.996 show as 99%, not as
    // finished.
    if (music_ >= 0)
        text +=
            (text.empty() ? "" : ", ") + std::string("music ") + std::to_string(int(std::floor(music_ * 100))) + "%";
    double elapsed = std::chrono::duration<double>(now - start_).count();
    text += "  elapsed " + MinutesSeconds(elapsed);
    if (terminal_) {
        std::fprintf(out_, "\r\033[Ktelvo-make: %s", text.c_str());
        open_ = true;
    } else {
        std::fprintf(out_, "telvo-make: %s\n", text.c_str());
    }
    std::fflush(out_);
}

}  // namespace telvo::make
