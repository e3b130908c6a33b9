// The SDL windows behind the program's: made hidden with the pixel format
// SDL is asked for, shown, raised, focused, framed and destroyed, the
// cursor and the screen saver (platform/winapi/backend.h).
#include "sdl_window.h"

#include "display_modes.h"
#include "layer_hooks.h"
#include "sdl_video.h"

#include <algorithm>

namespace telvo::sdl {
namespace {

constexpr DWORD kWsThickFrame = 0x00040000L;
constexpr DWORD kWsCaption = 0x00C00000L;

// The pixel format every window offers: what SDL was asked for when the
// window was created (SDL refuses to create the window otherwise).
void SetGlAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // SDL's default 2.1 request without a profile gives a legacy context,
    // which on Mesa is a full compatibility context (GL 1.1 immediate mode).
}

// A decorated window's outer size is what the program asked for; the frame
// is known only once the window manager has framed the mapped window.
void FitFrame(Window& w)
{
    SDL_Window* sdl = SdlWindowOf(w);
    if (w.popup || !sdl)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) != 0)
        return;
    if (top + left + bottom + right == 0)
        return;
    int cw = std::max(1, w.native->outerWidth - left - right);
    int ch = std::max(1, w.native->outerHeight - top - bottom);
    SDL_SetWindowSize(sdl, cw, ch);
}

}  // namespace

Window* FindWindowOfSdl(Uint32 sdlWindowId)
{
    for (auto& [handle, w] : winapi::State().windows)
        if (SDL_Window* sdl = SdlWindowOf(*w); sdl && SDL_GetWindowID(sdl) == sdlWindowId)
            return w.get();
    return nullptr;
}

}  // namespace telvo::sdl

namespace telvo::winapi {

void NativeDelete::operator()(NativeWindow* w) const { delete w; }

void NativeDelete::operator()(NativeContext* c) const
{
    if (c->context)
        SDL_GL_DeleteContext(c->context);
    delete c;
}

namespace native {

using namespace telvo::sdl;

bool CreateSurface(Window& w, const SurfaceRequest& request)
{
    if (!EnsureVideo())
        return false;
    bool fullscreen = w.popup && ChangedMode().has_value();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (w.popup || !(request.style & kWsCaption))
        flags |= SDL_WINDOW_BORDERLESS;
    if (!w.popup && (request.style & kWsThickFrame))
        flags |= SDL_WINDOW_RESIZABLE;

    // The offscreen display shows its one window over the whole display.
    int x = request.x, y = request.y;
    int width = Offscreen() ? Hooks().offscreenWidth : request.width;
    int height = Offscreen() ? Hooks().offscreenHeight : request.height;
    if (fullscreen) {
        FullScreenStart start = FullScreenWindowStart();
        flags |= start.flags;
        x = start.x;
        y = start.y;
        width = start.width;
        height = start.height;
    }
    SetGlAttributes();
    SDL_Window* sdl = SDL_CreateWindow(request.title, x, y, width, height, flags);
    if (!sdl)
        return false;
    w.native.reset(new NativeWindow);
    w.native->sdl.reset(sdl);
    w.native->outerWidth = request.width;
    w.native->outerHeight = request.height;
    w.format.colorBits = SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(sdl));
    w.format.depthBits = 16;
    return !fullscreen || ApplyChangedModeTo(w);
}

void ShowSurface(Window& w, bool first)
{
    if (!Offscreen())
        SDL_ShowWindow(SdlWindowOf(w));
    if (first)
        FitFrame(w);
    // A window system tells a window later that it was made to fill the
    // screen; the offscreen display does the same through the queue, so the
    // report comes after whatever the program set up while showing.
    if (first && Offscreen() &&
        (w.native->outerWidth != Hooks().offscreenWidth || w.native->outerHeight != Hooks().offscreenHeight)) {
        int width = 0, height = 0;
        SDL_GetWindowSize(SdlWindowOf(w), &width, &height);
        PostToQueue(w.handle, WM_SIZE, SIZE_RESTORED, SizeLParam(width, height));
    }
}

void HideSurface(Window& w) { SDL_HideWindow(SdlWindowOf(w)); }

void RaiseSurface(Window& w)
{
    if (!Offscreen())
        SDL_RaiseWindow(SdlWindowOf(w));
}

void FocusSurface(Window& w)
{
    if (!Offscreen())
        SDL_SetWindowInputFocus(SdlWindowOf(w));
}

void ClientSize(const Window& w, int* width, int* height)
{
    // A full-screen window in the changed mode shows the program a client
    // area of the mode's size: the whole window on a screen switched to the
    // mode, fitted into it on one that keeps its own (fitted_viewport.cpp).
    const std::optional<SDL_DisplayMode>& mode = ChangedMode();
    if (w.native->fullscreenMode && mode) {
        *width = mode->w;
        *height = mode->h;
        return;
    }
    SDL_GetWindowSize(SdlWindowOf(w), width, height);
}

void ShowCursor(bool shown)
{
    if (VideoUp())
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void HoldScreenSaver(bool hold)
{
    if (hold)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

}  // namespace native
}  // namespace telvo::winapi
