// What the layer tells an X window manager, and asks the X server, about a
// full-screen window of its own (EWMH), below SDL: SDL would wait for a
// window manager's answer where none may run.
#ifndef TELVO_SDL_X11_WINDOW_MANAGER_H
#define TELVO_SDL_X11_WINDOW_MANAGER_H

#include <SDL.h>

namespace telvo::sdl::x11 {

// The window manager's full-screen state of the SDL window's X window, set
// or cleared: the state it maps with while unmapped, a request to the
// window manager once mapped. Nothing under other window systems.
void SetFullScreenState(SDL_Window* window, bool on);
// Moves and sizes the X window on the root window; false under other
// window systems.
bool PlaceWindow(SDL_Window* window, int x, int y, int width, int height);
// Where the window manager has put the X window, on the root window: SDL
// keeps a full-screen window's position as it asked for it. False under
// other window systems.
bool WhereWindowIs(SDL_Window* window, int& x, int& y, int& width, int& height);

}  // namespace telvo::sdl::x11

#endif
