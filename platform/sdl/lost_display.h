// When the display server goes away under the program (killed, crashed, the
// session ended), nothing of the window system can be called any more: the
// mode it had changed is gone with it, and every call on the dead connection
// fails or waits for an answer that never comes. The process then ends at
// once, with one line on stderr and status 1.
#ifndef TELVO_SDL_LOST_DISPLAY_H
#define TELVO_SDL_LOST_DISPLAY_H

#include <string>

namespace telvo::sdl {

// Writes "telvo: lost the display: CAUSE", lets the display guard go without
// a restore, and ends the process without its exit handlers (which would
// call the window system). In a process forked from the program (SDL's
// message boxes) it just ends that process. Safe to call from any thread.
[[noreturn]] void EndForLostDisplay(const std::string& cause);

// Routes Xlib's I/O errors (the X connection broken) to EndForLostDisplay
// in place of Xlib's own handler, which calls exit(). Called once SDL's X11
// video driver is up; the handler is Xlib's one for the whole process.
void WatchXConnection();

// Ends the process through EndForLostDisplay when the connection of SDL's
// Wayland driver has broken (wayland_connection.cpp); returns otherwise.
void CheckWaylandConnection();

}  // namespace telvo::sdl

#endif
