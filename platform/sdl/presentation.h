// Presenting the program's frames at the pace of 60 frames a second
// (presentation.cpp).
#ifndef TELVO_SDL_PRESENTATION_H
#define TELVO_SDL_PRESENTATION_H

#include "sdl_window.h"

namespace telvo::sdl {

// Presents the frame when one was drawn since the last swap; otherwise
// leaves the screen as it is and waits one 1/60 s frame. Either way at the
// pace of 60 frames a second.
void PresentFrame(Window& w, bool drawn);

}  // namespace telvo::sdl

#endif
