// What a backend supplies to the Windows calls written once in this folder:
// the few native operations, as a video driver fills SDL's device table.
// The calls themselves (windows.cpp, message_queue.cpp, wgl.cpp) keep the
// window record, the handle table, the queue and every rule of Windows'
// own; a backend only makes, shows and drops its native surfaces, pumps its
// native events into the queue, makes GL contexts current and presents, and
// tells the time.
//
// The set is chosen at link time: each backend (platform/sdl, platform/web)
// defines NativeWindow, NativeContext and the functions below once, and the
// tests of this folder link a scripted fake of their own. Every function runs
// on the program's one thread.
#ifndef TELVO_WINAPI_BACKEND_H
#define TELVO_WINAPI_BACKEND_H

#include "platform.h"

#include <cstdint>

namespace telvo::winapi {

struct Window;
struct RenderingContext;

// A backend's own part of a window and of a rendering context; the records
// own them, and NativeDelete (the backend's) destroys them with the record.
struct NativeWindow;
struct NativeContext;
struct NativeDelete {
    void operator()(NativeWindow* w) const;
    void operator()(NativeContext* c) const;
};

// What CreateWindowExA asks of the native surface.
struct SurfaceRequest {
    const char* title = "";                   // ANSI
    int x = 0, y = 0, width = 0, height = 0;  // the outer rectangle asked for
    DWORD style = 0;
    bool hasParent = false;
};

namespace native {

// Makes the window's native surface, hidden, and sets `w.native` and the
// pixel format it offers (`w.format`); false when there is none to be had.
// `w` is not in the table yet, and no window procedure may be called.
bool CreateSurface(Window& w, const SurfaceRequest& request);
// Shows and hides the surface. `first`: the window has never been shown.
void ShowSurface(Window& w, bool first);
void HideSurface(Window& w);
// SetForegroundWindow and SetFocus (the latter for a visible window only).
void RaiseSurface(Window& w);
void FocusSurface(Window& w);
// The client area's size as the window procedure is to be told it, for a
// window that is not minimised.
void ClientSize(const Window& w, int* width, int* height);

// Takes the native events that are waiting into the queue, or hands them
// to the window procedures (PeekMessageA calls this first).
void PumpEvents();

// The cursor over the program's windows, shown or not (ShowCursor's count).
void ShowCursor(bool shown);
// Whether the screen saver and the monitor's power-down are held off: on
// while a window whose procedure refused them lives.
void HoldScreenSaver(bool hold);

// Makes the rendering context of a window with its pixel format set: sets
// `c.native`; false when none can be made.
bool CreateContext(RenderingContext& c, Window& w);
// Makes the context current with the window's surface.
bool MakeCurrent(RenderingContext& c, Window& w);
// Releases the current context (wglMakeCurrent(NULL) or its deletion);
// `drawable` is the window it was current with, null when that has gone.
void ReleaseCurrent(Window* drawable);
// The window the current context draws to is being destroyed: the context
// stays alive without a drawable.
void DetachContext(Window& w);
// Presents the frame of the window's surface (SwapBuffers), at the show's
// pace; `drawn`: whether anything was drawn since the swap before.
void Present(Window& w, bool drawn);

// Milliseconds for the window timers and timeGetTime, from an arbitrary
// start; never going back.
uint64_t NowMs();

}  // namespace native
}  // namespace telvo::winapi

#endif
