// Signals turned into close requests by the message pump (close_signals.cpp):
// the handler StartRuntime gives SIGINT and SIGTERM, and the pump's side.
#ifndef TELVO_SDL_CLOSE_SIGNALS_H
#define TELVO_SDL_CLOSE_SIGNALS_H

namespace telvo::sdl {

void OnCloseSignal(int sig);
// Whether a close request came since the last call.
bool TakeCloseRequest();
// Ends the process by the signal's own default action.
void ReRaiseCloseRequest();

}  // namespace telvo::sdl

#endif
