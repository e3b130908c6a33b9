// The display mode switched by the layer itself through XRandR, on an X
// server (x11_screen_setup.h does the switching): its own connection to the
// server, the set-up to put back, and where the switched output shows. Kept
// until the restore.
#ifndef TELVO_SDL_X11_MODE_SWITCH_H
#define TELVO_SDL_X11_MODE_SWITCH_H

namespace telvo::sdl::x11 {

struct SwitchedArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// Switches the output SDL's first display is on to width x height at the
// rate nearest refreshHz; true when it now runs it. The set-up recorded
// before the first switch is the one a restore puts back. A server without
// XRandR runs only its desktop mode.
bool SwitchThroughRandr(int width, int height, int refreshHz);
// Where the switched output shows; false when nothing is switched.
bool SwitchedOutput(SwitchedArea& area);
// Puts the recorded set-up back and closes the connection.
void EndRandrSwitch();

}  // namespace telvo::sdl::x11

#endif
