// Whether an X server answers at DISPLAY: the one question about X that
// explaining a missing display needs, asked without SDL.
#ifndef TELVO_SDL_X11_DISPLAY_PROBE_H
#define TELVO_SDL_X11_DISPLAY_PROBE_H

namespace telvo::sdl {

bool X11ServerAnswers();

}

#endif
