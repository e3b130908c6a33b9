// What main() does before WinMain, as a Windows runtime would before calling
// the program: things that must happen while the process is still a single
// thread (the display guard is forked here) and the signal set-up.
#ifndef TELVO_SDL_RUNTIME_STARTUP_H
#define TELVO_SDL_RUNTIME_STARTUP_H

namespace telvo::sdl {

void StartRuntime();

}

#endif
