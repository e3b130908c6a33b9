// The end of the process when the display server has gone.
//
// Xlib's own I/O error handler calls exit(). The exit handlers then take the
// windows out of full screen and close SDL's video, on the dead connection:
// SDL waits there for events the server will never send, and the process
// spins at full load for ever. So the handler of our own ends the process
// with _exit() instead: the sound device goes with the process, and a mode
// set on a server that no longer exists needs no restore.
#include "lost_display.h"

#include "x11_display_guard.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace telvo::sdl {
namespace {

std::atomic<pid_t> watchingPid{0};

// Why the connection broke, in a few words, from the errno Xlib left.
std::string XConnectionCause(Display* dpy, int error)
{
    const char* name = dpy ? DisplayString(dpy) : nullptr;
    std::string server = std::string("the X server at ") + (name && *name ? name : "(unknown)");
    if (error == 0 || error == EPIPE || error == ECONNRESET || error == EAGAIN)
        return server + " closed the connection";
    return server + ": " + std::strerror(error);
}

int OnXIoError(Display* dpy)
{
    int error = errno;
    EndForLostDisplay(XConnectionCause(dpy, error));
}

}  // namespace

void EndForLostDisplay(const std::string& cause)
{
    // Only the first caller reports; a second thread that finds the
    // connection broken at the same moment just ends.
    static std::atomic<bool> reported{false};
    pid_t watcher = watchingPid.load();
    if (watcher != 0 && watcher != getpid())
        _exit(1);  // a forked child of the program
    if (reported.exchange(true))
        _exit(1);
    ReleaseDisplayGuard();
    std::string line = "telvo: lost the display: " + cause + "\n";
    for (size_t done = 0; done < line.size();) {
        ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    _exit(1);
}

void WatchXConnection()
{
    watchingPid = getpid();
    XSetIOErrorHandler(OnXIoError);
}

}  // namespace telvo::sdl
