// The changed display mode (display_modes.cpp): what ChangeDisplaySettingsA
// set, how it was made, and the program's full-screen popup windows in it.
#ifndef TELVO_SDL_DISPLAY_MODES_H
#define TELVO_SDL_DISPLAY_MODES_H

#include "sdl_window.h"

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace telvo::sdl {

// How a changed display mode is made:
//   kFitted  the layer's own, fitted into a screen whose mode a Wayland
//            compositor keeps: full-screen windows cover the screen at its
//            own size;
//   kRandr   on an X server, switched by the layer through XRandR, the
//            full-screen window a borderless one over the switched output;
//   kSdl     elsewhere, by SDL for the full-screen window when it is shown.
enum class ModeChange : uint8_t { kFitted, kRandr, kSdl };

// The display mode set by ChangeDisplaySettingsA, applied to full-screen
// popup windows; empty while the desktop mode is in force.
const std::optional<SDL_DisplayMode>& ChangedMode();

// Whether the screen is a Wayland compositor's, natively or through
// Xwayland: it keeps its own mode whatever a program asks for.
bool CompositorKeepsMode();
// Where a popup window created in the changed mode goes, and the SDL flags
// it is created with.
struct FullScreenStart {
    Uint32 flags = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
FullScreenStart FullScreenWindowStart();
// Makes a popup window full screen in the changed mode; false when it
// cannot be.
bool ApplyChangedModeTo(Window& w);
// Asks again for full screen when a window manager has placed the
// full-screen window of a fitted mode as an ordinary one.
void KeepCoveringScreen(Window& w);
void RestoreDesktopMode();

}  // namespace telvo::sdl

#endif
