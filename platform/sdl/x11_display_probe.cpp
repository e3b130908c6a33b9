/*
 * Tests the server by opening a connection and closing it at once.
 */
#include "x11_display_probe.h"

#include <X11/Xlib.h>

namespace telvo::sdl {

bool X11ServerAnswers()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

}  // namespace telvo::sdl
