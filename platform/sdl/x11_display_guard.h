// A helper process that puts the desktop display mode back if this process
// dies while the mode is changed: killed, crashed or ended by a signal. It is
// forked at start-up, while the process is still one thread, and waits on a
// socket. Before a mode change the layer arms it (it then records the X
// server's CRTC set-up); after the layer has restored the mode itself it
// disarms it. If the socket closes while armed, which the kernel does however
// this process ends, SIGKILL included, the helper writes the recorded set-up
// back through XRandR and exits.
#ifndef TELVO_SDL_X11_DISPLAY_GUARD_H
#define TELVO_SDL_X11_DISPLAY_GUARD_H

namespace telvo::sdl {

void StartDisplayGuard();
// True when the guard has recorded the current set-up and will restore it.
bool ArmDisplayGuard();
void DisarmDisplayGuard();
// The display server is gone: the guard ends without touching it.
void ReleaseDisplayGuard();

}  // namespace telvo::sdl

#endif
