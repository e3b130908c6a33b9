// The Wayland compositor SDL's Wayland driver talks to, as seen from before
// SDL's video starts.
#ifndef TELVO_SDL_WAYLAND_COMPOSITOR_H
#define TELVO_SDL_WAYLAND_COMPOSITOR_H

#include <string>

namespace telvo::sdl {

// "the Wayland compositor at NAME": WAYLAND_DISPLAY, or libwayland's default
// socket where that is unset.
std::string WaylandCompositorAt();

// Empty, unless SDL's video start-up would take a Wayland compositor that
// announces no seat, which SDL's Wayland driver before 2.30 crashes without
// (wayland_seat.cpp): then why the display is refused and what to try, as
// one sentence for the user. Called before SDL's video starts.
std::string WaylandSeatMissing();

}  // namespace telvo::sdl

#endif
