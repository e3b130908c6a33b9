// Times the frames a program puts on the screen, from outside it, so that
// the native program and the Windows one under wine are measured alike.
//
//   frame_watch TITLE
//
// Waits (up to 60 s) for a mapped top-level window titled TITLE, then
// prints one line per damage report on it that covers the whole window, as
// a buffer swap does: microseconds of the real-time clock, as `date +%s%6N`
// gives them. Drawing into a window inside it (wine draws GL into one of
// its own) is reported on the top-level window too. Ends when the window is
// destroyed or on SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

volatile std::sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }

long long NowMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string NameOf(Display* dpy, Window w)
{
    XTextProperty prop;
    std::string name;
    if (XGetWMName(dpy, w, &prop) && prop.value) {
        name.assign(reinterpret_cast<char*>(prop.value), prop.nitems);
        XFree(prop.value);
    }
    return name;
}

Window FindTopLevel(Display* dpy, const char* title)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return None;
    for (unsigned i = 0; i < n && found == None; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            NameOf(dpy, children[i]) == title)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_watch TITLE\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (!dpy || !XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "frame_watch: no display with the DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);

    Window top = None;
    for (int i = 0; i < 6000 && top == None && !stopping; ++i) {
        top = FindTopLevel(dpy, argv[1]);
        if (top == None)
            poll(nullptr, 0, 10);
    }
    if (top == None) {
        std::fprintf(stderr, "frame_watch: no window \"%s\"\n", argv[1]);
        return 1;
    }
    XDamageCreate(dpy, top, XDamageReportRawRectangles);
    XSelectInput(dpy, top, StructureNotifyMask);
    XSync(dpy, False);

    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    while (!stopping) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == damageEvent + XDamageNotify) {
                auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                if (d->area.width == d->geometry.width && d->area.height == d->geometry.height)
                    std::printf("%lld\n", NowMicroseconds());
            } else if (e.type == DestroyNotify && e.xdestroywindow.window == top) {
                stopping = 1;
            }
        }
        std::fflush(stdout);
        poll(&pfd, 1, 50);
    }
    XCloseDisplay(dpy);
    return 0;
}
