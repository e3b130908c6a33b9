// What main() does before WinMain, as a Windows runtime would before calling
// the program: things that must happen while the process is still a single
// thread (the display guard is forked here) and the signal set-up.
#ifndef TELVO_SDL_RUNTIME_STARTUP_H
#define TELVO_SDL_RUNTIME_STARTUP_H

namespace telvo::sdl {

void StartRuntime();

// SIGINT and SIGTERM go to `handler`, with interrupted calls restarted: how a
// program is asked to close. StartRuntime gives them the layer's handler,
// which turns them into a close request for the window; a program that runs
// the system its own way (the recorder) gives its own.
void CatchCloseSignals(void (*handler)(int));

}  // namespace telvo::sdl

#endif
