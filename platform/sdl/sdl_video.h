// SDL's video subsystem: started on first use, and torn down with the
// windows and contexts when the process exits.
#ifndef TELVO_SDL_SDL_VIDEO_H
#define TELVO_SDL_SDL_VIDEO_H

#include <string>

namespace telvo::sdl {

// SDL video, started on first use. False when there is no display;
// WhyNoDisplay then says why, in a few words.
bool EnsureVideo();
std::string WhyNoDisplay();
// After EnsureVideo refused a display that SDL would have crashed on (a
// Wayland compositor without a seat): why, and what to try, in a sentence
// for the user. Empty otherwise.
std::string DisplayRefusal();
// Whether SDL video has been started and is up.
bool VideoUp();

}  // namespace telvo::sdl

#endif
