// The X server's screen set-up through XRandR: recorded before the layer
// changes a mode, and written back to restore it (by the layer itself, and
// by the display guard when the program has died), and the mode switch of
// the output the program's full-screen window goes on.
#ifndef TELVO_SDL_X11_SCREEN_SETUP_H
#define TELVO_SDL_X11_SCREEN_SETUP_H

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

namespace telvo::sdl::x11 {

struct CrtcSetup {
    RRCrtc crtc;
    int x, y;
    RRMode mode;
    Rotation rotation;
    std::vector<RROutput> outputs;
};

struct ScreenSetup {
    int width = 0, height = 0, widthMm = 0, heightMm = 0;
    std::vector<CrtcSetup> crtcs;
};

// False when the server has no XRandR.
bool RecordScreen(Display* dpy, ScreenSetup& setup);
// Puts back every CRTC that differs from the record, and the screen size.
void RestoreScreen(Display* dpy, const ScreenSetup& setup);

// Where the switched output shows on the root window.
struct OutputArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// Switches the output SDL counts as its first display (the primary output,
// else the first connected one that is lit) to its mode of width x height
// whose refresh rate is nearest refreshHz, keeping its place and rotation.
// True when the output runs that mode afterwards (already running it
// counts); area is then where it shows.
bool SwitchFirstOutput(Display* dpy, int width, int height, int refreshHz, OutputArea& area);

}  // namespace telvo::sdl::x11

#endif
