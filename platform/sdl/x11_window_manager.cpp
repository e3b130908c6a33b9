/*
 * Works on the X11 window behind an SDL window, over SDL's own connection, to set its full-screen
 * state, move it and find it. Each public function starts with XWindowFor; for a window that is
 * not on X11 the state change does nothing and the other two return false. Changes are requests
 * that may take effect after the call has returned.
 */
#include "x11_window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace telvo::sdl::x11 {
namespace {

struct XWindowOf {
    Display* dpy = nullptr;
    ::Window window = 0;
};

std::optional<XWindowOf> XWindowFor(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of info the caller was built with, so it must be
    // set before the query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return XWindowOf{info.info.x11.display, info.info.x11.window};
}

}  // namespace

// Where no window manager runs, the window's own place and size are what
// count.
void SetFullScreenState(SDL_Window* window, bool on)
{
    std::optional<XWindowOf> x = XWindowFor(window);
    if (!x)
        return;
    Atom state = XInternAtom(x->dpy, "_NET_WM_STATE", False);
    Atom fullScreen = XInternAtom(x->dpy, "_NET_WM_STATE_FULLSCREEN", False);
    XWindowAttributes attrs;
    // A window manager reads the _NET_WM_STATE property when a window is mapped. After that, a
    // change has to be requested with a message to the root window.
    if (XGetWindowAttributes(x->dpy, x->window, &attrs) && attrs.map_state != IsUnmapped) {
        constexpr long kRemove = 0, kAdd = 1, kFromApplication = 1;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = x->window;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? kAdd : kRemove;
        e.xclient.data.l[1] = static_cast<long>(fullScreen);
        e.xclient.data.l[3] = kFromApplication;
        XSendEvent(x->dpy, DefaultRootWindow(x->dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        std::vector<Atom> atoms;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x->dpy, x->window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            if (format == 32) {
                // Xlib returns format 32 items as an array of longs, even where a long has 64
                // bits, so they can be read as Atoms.
                auto* list = reinterpret_cast<Atom*>(data);
                atoms.assign(list, list + count);
            }
            XFree(data);
        }
        // Removing the atom first avoids a duplicate when turning it on, and the window's other
        // states are kept.
        atoms.erase(std::remove(atoms.begin(), atoms.end(), fullScreen), atoms.end());
        if (on)
            atoms.push_back(fullScreen);
        XChangeProperty(x->dpy, x->window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
    XFlush(x->dpy);
}

bool PlaceWindow(SDL_Window* window, int x, int y, int width, int height)
{
    std::optional<XWindowOf> xw = XWindowFor(window);
    if (!xw)
        return false;
    // True means the request was queued, not that the window has moved. Width and height must be
    // above zero, or the server reports an error.
    XMoveResizeWindow(xw->dpy, xw->window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return true;
}

bool WhereWindowIs(SDL_Window* window, int& x, int& y, int& width, int& height)
{
    std::optional<XWindowOf> xw = XWindowFor(window);
    if (!xw)
        return false;
    ::Window root, child;
    int rx, ry;
    unsigned ww, wh, border, depth;
    if (!XGetGeometry(xw->dpy, xw->window, &root, &rx, &ry, &ww, &wh, &border, &depth))
        return false;
    // The position from XGetGeometry is relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to root coordinates instead.
    if (!XTranslateCoordinates(xw->dpy, xw->window, root, 0, 0, &x, &y, &child))
        return false;
    width = static_cast<int>(ww);
    height = static_cast<int>(wh);
    return true;
}

}  // namespace telvo::sdl::x11
