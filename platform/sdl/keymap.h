// SDL keys to Windows virtual-key codes (keymap.cpp).
#ifndef TELVO_SDL_KEYMAP_H
#define TELVO_SDL_KEYMAP_H

#include "platform.h"

#include <SDL.h>

namespace telvo::sdl {

// The virtual-key code of an SDL key, 0 for keys without one.
WPARAM VirtualKeyOf(SDL_Keycode key, SDL_Scancode scancode);

}  // namespace telvo::sdl

#endif
