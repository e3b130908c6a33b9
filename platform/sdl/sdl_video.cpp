// SDL's video start-up and tear-down.
#include "sdl_video.h"

#include "display_modes.h"
#include "held_stderr.h"
#include "layer_hooks.h"
#include "lost_display.h"
#include "wayland_compositor.h"
#include "windowing.h"
#include "x11_display_probe.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

namespace telvo::sdl {
namespace {

// Keeps SDL's video subsystem up while any part of the layer needs it.
class SdlVideo {
public:
    SdlVideo();
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool ok() const { return ok_; }
    // Why the display was refused before SDL was asked (a display SDL would
    // crash on); empty when SDL was asked.
    const std::string& refusal() const { return refusal_; }

private:
    bool ok_ = false;
    std::string refusal_;
    bool glLoaded_ = false;  // by the offscreen display, which needs it up front
};

SdlVideo::SdlVideo()
{
    // The program installs its own handlers for SIGINT/SIGTERM; a message
    // box must not minimise the full-screen window; the screen saver stays
    // allowed unless a window procedure refuses it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // No decoration library for SDL's Wayland windows, which leaves SDL on
    // plain xdg-shell. Through the library SDL 2.26 commits the window
    // geometry the library sets on a surface with no buffer (after the first
    // configure, before the first frame, and again when it hides the window
    // at the end); mutter takes that for an invalid geometry and warns that
    // it will end the client for it. SDL sets no geometry of its own, and
    // the show's full-screen window has no decorations to draw. (Only the
    // windowed fall-back, on a screen smaller than the mode, could have
    // had any; SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=1 in the environment still
    // asks for them.)
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (Offscreen()) {
        // GL without any window system comes from EGL; where that cannot be
        // loaded, a window system's hidden windows do instead.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        glLoaded_ = ok_ && SDL_GL_LoadLibrary(nullptr) == 0;
        if (glLoaded_)
            return;
        if (ok_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    HeldStderr probing;
    refusal_ = WaylandSeatMissing();
    if (!refusal_.empty()) {
        probing.Drop();
        return;
    }
    ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Finding no display, SDL falls back to its drivers without one
    // (offscreen, dummy): then the show would run unseen. Those count only
    // when asked for by name (SDL_VIDEODRIVER, or the hint).
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = ok_ ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver && (!asked || !*asked) && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("only SDL's %s video driver started", driver);
        ok_ = false;
    }
    if (!ok_)
        probing.Drop();
}

SdlVideo::~SdlVideo()
{
    if (glLoaded_)
        SDL_GL_UnloadLibrary();
    if (ok_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<SdlVideo>& Video()
{
    static auto* video = new std::unique_ptr<SdlVideo>;  // outlives every exit handler
    return *video;
}

void TearDownAtExit()
{
    winapi::Windowing& s = winapi::State();
    // Restore the mode before the windows go, as an explicit restore would.
    if (ChangedMode())
        RestoreDesktopMode();
    s.contexts.clear();
    s.windows.clear();
    Video().reset();
}

}  // namespace

bool EnsureVideo()
{
    std::unique_ptr<SdlVideo>& video = Video();
    if (!video) {
        video = std::make_unique<SdlVideo>();
        if (video->ok()) {
            static bool registered = false;
            if (!registered) {
                registered = true;
                std::atexit(TearDownAtExit);
            }
            SDL_ShowCursor(winapi::State().cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
            if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
                WatchXConnection();
        }
    }
    return video->ok();
}

bool VideoUp() { return Video() && Video()->ok(); }

std::string DisplayRefusal() { return Video() ? Video()->refusal() : ""; }

std::string WhyNoDisplay()
{
    std::string sdlError = SDL_GetError();
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver)
        return "SDL_VIDEODRIVER=" + std::string(driver) + ": " + sdlError;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (x && *x && !X11ServerAnswers())
        return "no X server answers at DISPLAY=" + std::string(x);
    return sdlError;
}

}  // namespace telvo::sdl
