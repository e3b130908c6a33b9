// Internal state of the SDL2 layer: windows, device and rendering contexts,
// the thread's message queue and timers. Everything runs on one thread, so
// there are no locks; handles given out are small integers looked up in the
// tables below, so a stale or made-up handle is refused instead of followed.
#ifndef TELVO_SDL_PLATFORM_STATE_H
#define TELVO_SDL_PLATFORM_STATE_H

#include "message_rules.h"
#include "platform.h"
#include "window_classes.h"

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvo::sdl {

// Messages used inside the layer only (the program never names them).
constexpr UINT kWmDestroy = 0x0002;
constexpr UINT kWmNcDestroy = 0x0082;
constexpr UINT kSizeMaximized = 2;
constexpr LPARAM kMonitorPowerOff = 2;

struct SdlWindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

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

using winapi::Timer;

struct PixelFormatInfo {
    int colorBits = 0;
    int depthBits = 0;
};

// How a changed display mode is made:
//   kFitted  the layer's own, fitted into a screen whose mode a Wayland
//            compositor keeps: full-screen windows cover the screen at its
//            own size;
//   kRandr   on an X server, switched by the layer through XRandR, the
//            full-screen window a borderless one over the switched output;
//   kSdl     elsewhere, by SDL for the full-screen window when it is shown.
enum class ModeChange : uint8_t { kFitted, kRandr, kSdl };

struct Window {
    uintptr_t handle = 0;
    uintptr_t dcHandle = 0;
    SdlWindowPtr sdl;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    bool popup = false;
    bool fullscreenMode = false;  // full screen in the changed display mode
    int fullScreenRetries = 0;    // asked again for full screen (fitted mode)
    bool visible = false;
    bool everShown = false;
    bool destroying = false;
    bool minimized = false;  // as SDL's window events last said
    // What the window procedure has last been told, so SDL's events and our
    // own synchronous notifications never report the same change twice.
    bool reportedActive = false;
    bool reportedMinimized = false;
    int reportedWidth = -1;
    int reportedHeight = -1;
    int outerWidth = 0;
    int outerHeight = 0;
    bool refusesScreenSaver = false;
    int pixelFormat = 0;  // 0 until SetPixelFormat
    PixelFormatInfo format;
    std::vector<Timer> timers;
};

struct RenderingContext {
    uintptr_t handle = 0;
    SDL_GLContext context = nullptr;
    PixelFormatInfo format;
    bool swapIntervalSet = false;
};

struct PlatformState {
    std::unique_ptr<SdlVideo> video;
    winapi::ClassTable classes;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    std::map<uintptr_t, std::unique_ptr<RenderingContext>> contexts;
    uintptr_t nextHandle = 0x100;

    winapi::PostedMessages queue;

    uintptr_t focus = 0;            // window with the keyboard focus, 0 for none
    uintptr_t currentContext = 0;   // rendering context current on the thread
    uintptr_t currentDcWindow = 0;  // window whose DC it is current with
    int cursorCount = 0;

    // Display mode set by ChangeDisplaySettingsA, applied to full-screen
    // popup windows; empty while the desktop mode is in force.
    std::optional<SDL_DisplayMode> changedMode;
    // How the changed mode was made (display_modes.cpp).
    ModeChange modeChange = ModeChange::kSdl;

    // Set by DefWindowProcA while the layer asks a window procedure whether
    // the screen saver may start.
    bool defaultHandledSysCommand = false;
    int screenSaverRefusals = 0;
};

PlatformState& State();

// SDL video, started on first use. False when there is no display;
// WhyNoDisplay then says why, in a few words.
bool EnsureVideo();
std::string WhyNoDisplay();
// After EnsureVideo refused a display that SDL would have crashed on (a
// Wayland compositor without a seat): why, and what to try, in a sentence
// for the user. Empty otherwise.
std::string DisplayRefusal();

Window* FindWindow(HWND hwnd);
Window* FindWindowOfDc(HDC hdc);
Window* FindWindowOfSdl(Uint32 sdlWindowId);
RenderingContext* FindContext(HGLRC hglrc);
uintptr_t NewHandle();

inline HWND ToHwnd(uintptr_t h) { return reinterpret_cast<HWND>(h); }
inline HDC ToHdc(uintptr_t h) { return reinterpret_cast<HDC>(h); }
inline HGLRC ToHglrc(uintptr_t h) { return reinterpret_cast<HGLRC>(h); }

// Calls the window procedure directly, as Windows does for sent messages.
LRESULT SendToWindow(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Tells the window procedure about activation and client size when they
// differ from what it was last told.
void ReportActivation(Window& w, bool active, bool minimized);
void ReportSize(Window& w);
// Posts the window's client size as WM_SIZE, to be taken from the queue.
void PostSizeReport(Window& w);

// Message queue hooks used by the window code.
void PurgeMessagesOf(uintptr_t hwnd);
void PumpSdlEvents();

// Virtual-key code for an SDL key, 0 for keys without one.
WPARAM VirtualKeyOf(SDL_Keycode key, SDL_Scancode scancode);

// Display modes.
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

// Signals turned into close requests by the message pump (close_signals.cpp):
// the handler StartRuntime gives SIGINT and SIGTERM, and the pump's side.
void OnCloseSignal(int sig);
bool TakeCloseRequest();
void ReRaiseCloseRequest();

// Presents the frame when one was drawn since the last swap; otherwise
// leaves the screen as it is and waits one 1/60 s frame. Either way at the
// pace of 60 frames a second (presentation.cpp).
void PresentFrame(Window& w, bool drawn);

// Whether any GL drawing call was made since the last swap
// (drawing_watch.cpp).
bool DrawnSinceSwap();
void SetDrawnSinceSwap(bool drawn);

// Where a client area of the first size sits when fitted into a drawable of
// the second: scaled to fill it in one direction, the aspect kept, centred
// (fitted_viewport.cpp).
struct FittedRect {
    int x = 0, y = 0, width = 0, height = 0;
};
FittedRect FitClientArea(int clientWidth, int clientHeight, int drawableWidth, int drawableHeight);
// Sets the program's last viewport again, fitted to the current window's
// drawable as it is now (after the window system changed its size).
void RefitViewport();

// Frame log (TELVO_FRAME_LOG=path): one line per swap.
void LogFrameSwap(bool drawn);

// Clock in milliseconds for timers.
uint64_t NowMs();

}  // namespace telvo::sdl

#endif
