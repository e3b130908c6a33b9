#include "x11_display_guard.h"

#include "x11_screen_setup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace telvo::sdl {
namespace {

int guardSocket = -1;  // this process's end; -1 when there is no guard
bool guardArmed = false;
volatile std::sig_atomic_t programGone = 0;

void OnProgramGone(int) { programGone = 1; }

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The X server has gone: what the guard recorded went with it, and there is
// nothing left to restore. (Xlib's own handler would call exit(), which runs
// the exit handlers of the program this process was forked from.)
int LeaveForLostServer(Display*) { _exit(0); }

[[noreturn]] void RunGuard(int sock, pid_t program)
{
    // The terminal's and the session's signals are meant for the program;
    // the guard ends when the program has gone.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        std::signal(sig, SIG_IGN);
    // The socket alone is not enough: a process the program forks without
    // exec (SDL shows X11 message boxes from a forked child) keeps the
    // program's end open. The kernel's parent-death signal is not fooled;
    // the periodic look at the parent covers a signal that comes just
    // before the wait.
    struct sigaction sa {};
    sa.sa_handler = OnProgramGone;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);  // no SA_RESTART: the read below returns
    prctl(PR_SET_PDEATHSIG, SIGUSR1, 0, 0, 0);
    if (getppid() != program)
        programGone = 1;
    prctl(PR_SET_NAME, "telvo-guard", 0, 0, 0);
    int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
    }
    // Keep stderr; drop everything else the program had open.
    if (dup2(sock, 3) < 0)
        _exit(0);
    sock = 3;
    close_range(4, ~0u, 0);

    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(LeaveForLostServer);
    Display* dpy = nullptr;
    x11::ScreenSetup setup;
    while (!programGone) {
        // The X connection is watched too, so the guard leaves as soon as
        // the server goes away: reading from a closed connection ends up in
        // LeaveForLostServer.
        pollfd p[2] = {{sock, POLLIN, 0}, {dpy ? ConnectionNumber(dpy) : -1, POLLIN, 0}};
        int ready = poll(p, 2, 500);
        if (getppid() != program)
            break;
        if (ready <= 0)
            continue;  // timeout or interrupted
        if (p[1].revents) {
            while (XPending(dpy) > 0) {
                XEvent event;
                XNextEvent(dpy, &event);
            }
        }
        if (!p[0].revents)
            continue;
        char c;
        ssize_t n = read(sock, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == 'A') {
            if (!dpy)
                dpy = XOpenDisplay(nullptr);
            bool ok = dpy && x11::RecordScreen(dpy, setup);
            char reply = ok ? 'a' : 'n';
            if (!ok && dpy) {
                XCloseDisplay(dpy);
                dpy = nullptr;
            }
            (void)!write(sock, &reply, 1);
        } else if (c == 'D') {
            if (dpy)
                XCloseDisplay(dpy);
            dpy = nullptr;
        } else if (c == 'L') {
            _exit(0);  // the program lost the display: no server to restore
        }
    }
    if (dpy) {
        // The program may have lost the display just before it ended; then
        // its last word is waiting on the socket, or the server is gone and
        // the round trip below ends the guard.
        char c;
        while (recv(sock, &c, 1, MSG_DONTWAIT) == 1)
            if (c == 'L')
                _exit(0);
        XSync(dpy, False);
        std::fprintf(stderr, "telvo: restoring the display mode\n");
        x11::RestoreScreen(dpy, setup);
        XCloseDisplay(dpy);
    }
    _exit(0);
}

bool SendCommand(char c)
{
    if (guardSocket < 0)
        return false;
    for (;;) {
        ssize_t n = send(guardSocket, &c, 1, MSG_NOSIGNAL);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        close(guardSocket);
        guardSocket = -1;
        return false;
    }
}

}  // namespace

void StartDisplayGuard()
{
    if (guardSocket >= 0)
        return;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    pid_t program = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        close(fds[0]);
        RunGuard(fds[1], program);
    }
    close(fds[1]);
    guardSocket = fds[0];
}

bool ArmDisplayGuard()
{
    if (guardArmed)
        return true;
    if (!SendCommand('A'))
        return false;
    pollfd p{guardSocket, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, 5000);
    while (r < 0 && errno == EINTR);
    char reply = 0;
    if (r == 1 && read(guardSocket, &reply, 1) == 1 && reply == 'a')
        guardArmed = true;
    return guardArmed;
}

void DisarmDisplayGuard()
{
    if (!guardArmed)
        return;
    SendCommand('D');
    guardArmed = false;
}

void ReleaseDisplayGuard()
{
    SendCommand('L');
    guardArmed = false;
}

}  // namespace telvo::sdl
