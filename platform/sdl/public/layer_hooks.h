// Hooks through which a program built on the layer runs the same system
// without a screen (the recorder, telvo-record): a clock of its own, its own
// use of each presented picture, its own answer to message boxes, and an
// offscreen display; and for tests, swaps without the show's pace. The
// program sets none of them and the layer then behaves as it always does.
#ifndef TELVO_SDL_LAYER_HOOKS_H
#define TELVO_SDL_LAYER_HOOKS_H

#include "platform.h"

#include <cstdint>
#include <functional>

namespace telvo::sdl {

struct LayerHooks {
    // Milliseconds for timeGetTime and the window timers, in place of the
    // monotonic clock.
    std::function<uint64_t()> clockMs;
    // Takes the place of the swap to the screen: called by SwapBuffers with
    // the presented picture in the read framebuffer of the current context.
    // `drawn`: whether anything was drawn since the swap before; if not, the
    // picture is the one presented last.
    std::function<void(bool drawn)> present;
    // Called while a rendering context is still current, just before it is
    // released or deleted: the last moment its pictures can be read.
    std::function<void()> contextEnding;
    // Answers a message box in place of showing one.
    std::function<int(const char* text, const char* caption, UINT type)> messageBox;
    // Nonzero: windows live on an offscreen display of this size (SDL's
    // offscreen video driver, or hidden windows where only a window system
    // offers GL). Mode changes then succeed without touching any screen, and
    // the one window the program makes fills the display.
    int offscreenWidth = 0;
    int offscreenHeight = 0;
    // Swaps present as fast as the driver lets them, without the pace of 60
    // frames a second or the retrace: for the tests and benchmarks that run
    // the show faster than it is made to go.
    bool unpaced = false;
};

// Set before the program makes its first call into the layer.
void SetLayerHooks(LayerHooks hooks);
const LayerHooks& Hooks();
inline bool Offscreen() { return Hooks().offscreenWidth > 0; }

// Drops the program's drawing while set: the GL calls that draw
// (platform/winapi/drawing_calls.h) and the vertex calls between glBegin and glEnd
// (vertex_calls.h) do not reach the GL, and cost next to nothing. They are
// still noticed as drawing, so swaps are told `drawn` as always. Every
// other call goes through (textures, matrices, the current texture
// coordinate, ...), so the GL's state is what it would have been, only the
// pictures are not drawn. For a recorder that needs the program's state at
// a later frame and not the frames before it; switched between two swaps
// only, never between a glBegin and its glEnd. A display list is dropped
// whole, with any state it sets: a program that sets state in its lists
// cannot be run this way.
void DropDrawing(bool dropped);
bool DrawingDropped();

}  // namespace telvo::sdl

#endif
