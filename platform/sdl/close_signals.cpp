// SIGINT and SIGTERM become a close request that the message pump hands to
// the window procedure as WM_CLOSE, so the program shuts down its own way.
// A second signal ends the process at once.
#include "platform_state.h"
#include "runtime_startup.h"

#include <csignal>

namespace telvo::sdl {
namespace {

volatile std::sig_atomic_t closeRequestSignal = 0;
volatile std::sig_atomic_t closeRequestPending = 0;

}  // namespace

void OnCloseSignal(int sig)
{
    if (closeRequestSignal) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    closeRequestSignal = sig;
    closeRequestPending = 1;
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
