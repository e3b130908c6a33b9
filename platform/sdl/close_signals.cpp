// SIGINT and SIGTERM become a close request that the message pump hands to
// the window procedure as WM_CLOSE, so the program shuts down its own way.
// A second request (Ctrl-C pressed again) ends the process at once.
//
// One request can arrive as two signals: GNU timeout sends its signal to the
// program and then to the program's process group, and so does a shell that
// signals a job's pid and then its group. The copy comes within microseconds,
// often after the first has been handled. So the same signal again within
// half a second of the first is taken for that copy, not for a second
// request.
#include "close_signals.h"
#include "runtime_startup.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace telvo::sdl {
namespace {

constexpr uint64_t kCopyWithinUs = 500'000;

// The first close signal and when it came: its number in the low byte, the
// microseconds of CLOCK_MONOTONIC above it (plus one, so that the record is
// never 0), set in one step. A process-directed signal is handled by any one
// of the threads that do not block it, and the copy can reach another thread
// while the first is still being handled, so the record is an atomic, which
// is lock-free and so safe in a handler.
std::atomic<uint64_t> firstCloseSignal{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

volatile std::sig_atomic_t closeRequestSignal = 0;
volatile std::sig_atomic_t closeRequestPending = 0;

uint64_t NowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace

CloseSignal ClassifyCloseSignal(int sig)
{
    uint64_t now = NowUs();
    uint64_t record = ((now + 1) << 8) | static_cast<uint8_t>(sig);
    uint64_t first = 0;
    if (firstCloseSignal.compare_exchange_strong(first, record))
        return CloseSignal::kFirst;
    uint64_t firstAt = (first >> 8) - 1;
    if ((first & 0xff) == static_cast<uint8_t>(sig) && now - firstAt < kCopyWithinUs)
        return CloseSignal::kCopy;
    return CloseSignal::kAgain;
}

void OnCloseSignal(int sig)
{
    switch (ClassifyCloseSignal(sig)) {
    case CloseSignal::kFirst:
        closeRequestSignal = sig;
        closeRequestPending = 1;
        break;
    case CloseSignal::kCopy: break;
    case CloseSignal::kAgain:
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        break;
    }
}

void CatchCloseSignals(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool TakeCloseRequest()
{
    if (!closeRequestPending)
        return false;
    closeRequestPending = 0;
    return true;
}

void ReRaiseCloseRequest()
{
    int sig = closeRequestSignal ? closeRequestSignal : SIGTERM;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace telvo::sdl
