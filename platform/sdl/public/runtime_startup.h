// What main() does before WinMain, as a Windows runtime would before calling
// the program: things that must happen while the process is still a single
// thread (the display guard is forked here) and the signal set-up.
#ifndef TELVO_SDL_RUNTIME_STARTUP_H
#define TELVO_SDL_RUNTIME_STARTUP_H

namespace telvo::sdl {

// What a windowed program's main() does before WinMain: StartRuntime, then
// it makes sure of a display to show the program on. Without one it says
// why on stderr and returns false, and the process ends with status 1.
bool StartProgram();

void StartRuntime();

// SIGINT and SIGTERM go to `handler`, with interrupted calls restarted: how a
// program is asked to close. StartRuntime gives them the layer's handler,
// which turns them into a close request for the window; a program that runs
// the system its own way (the recorder) gives its own.
void CatchCloseSignals(void (*handler)(int));

// What a close signal means, for a handler of SIGINT and SIGTERM (safe to
// call there): the first request; a copy of the first (the same signal
// within half a second of it, as GNU timeout and a shell's kill of a job's
// process group deliver it twice); or a second request, which is meant to
// end the process at once.
enum class CloseSignal { kFirst, kCopy, kAgain };
CloseSignal ClassifyCloseSignal(int sig);

}  // namespace telvo::sdl

#endif
