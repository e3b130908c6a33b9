// The windows, device and rendering contexts and the thread's message queue
// as every backend that stands in for Windows keeps them: one window record,
// one handle table, one queue. Everything runs on one thread, so there are
// no locks; handles given out are small integers looked up in the tables,
// so a stale or made-up handle is refused instead of followed.
//
// For the Windows calls of this folder and the backends' native side
// (backend.h); the program sees only platform.h.
#ifndef TELVO_WINAPI_WINDOWING_H
#define TELVO_WINAPI_WINDOWING_H

#include "backend.h"
#include "message_rules.h"
#include "platform.h"
#include "window_classes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace telvo::winapi {

// Messages and values the layer makes but the program never names.
constexpr UINT kWmDestroy = 0x0002;
constexpr UINT kWmNcDestroy = 0x0082;
constexpr LPARAM kMonitorPowerOff = 2;
// ChangeDisplaySettingsA's flag for a mode only tested, not set.
constexpr DWORD kCdsTest = 0x00000002;
// lParam of a key message: context code, previous state, transition state.
constexpr LPARAM kKeyAltDown = LPARAM{1} << 29;
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;
constexpr LPARAM kKeyReleased = LPARAM{1} << 31;

// The pixel format a window's surface offers: double-buffered RGBA of up to
// colorBits, up to depthBits of depth (pixel_format.h).
struct PixelFormatInfo {
    int colorBits = 0;
    int depthBits = 0;
};

struct Window {
    uintptr_t handle = 0;
    uintptr_t dcHandle = 0;  // its one private DC, as with CS_OWNDC
    WNDPROC proc = nullptr;
    bool popup = false;
    bool visible = false;
    bool everShown = false;
    bool destroying = false;
    bool minimized = false;  // as the native window last said
    // What the window procedure has last been told, so native events and
    // the calls' own synchronous notifications never report a change twice.
    bool reportedActive = false;
    bool reportedMinimized = false;
    int reportedWidth = -1;
    int reportedHeight = -1;
    bool refusesScreenSaver = false;
    int pixelFormat = 0;  // 0 until SetPixelFormat
    PixelFormatInfo format;
    std::vector<Timer> timers;
    std::unique_ptr<NativeWindow, NativeDelete> native;
};

struct RenderingContext {
    uintptr_t handle = 0;
    PixelFormatInfo format;
    std::unique_ptr<NativeContext, NativeDelete> native;
};

struct Windowing {
    ClassTable classes;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    std::map<uintptr_t, std::unique_ptr<RenderingContext>> contexts;
    uintptr_t nextHandle = 0x100;

    PostedMessages queue;

    uintptr_t focus = 0;            // window with the keyboard focus, 0 for none
    uintptr_t currentContext = 0;   // rendering context current on the thread
    uintptr_t currentDcWindow = 0;  // window whose DC it is current with
    int cursorCount = 0;

    // Set by DefWindowProcA while a window procedure is asked whether the
    // screen saver may start.
    bool defaultHandledSysCommand = false;
    int screenSaverRefusals = 0;
};

Windowing& State();
uintptr_t NewHandle();

Window* FindWindow(HWND hwnd);
Window* FindWindowOfDc(HDC hdc);
RenderingContext* FindContext(HGLRC hglrc);

inline HWND ToHwnd(uintptr_t h) { return reinterpret_cast<HWND>(h); }
inline HDC ToHdc(uintptr_t h) { return reinterpret_cast<HDC>(h); }
inline HGLRC ToHglrc(uintptr_t h) { return reinterpret_cast<HGLRC>(h); }

// Calls the window procedure directly, as Windows does for sent messages;
// 0 for a window that is gone.
LRESULT SendToWindow(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Tells the window procedure about activation and client size when they
// differ from what it was last told.
void ReportActivation(Window& w, bool active, bool minimized);
void ReportSize(Window& w);

// WM_SIZE's lParam: the client area's width in the low word, its height in
// the high one.
LPARAM SizeLParam(int width, int height);

// Posts a message to the thread's queue, stamped with timeGetTime.
void PostToQueue(uintptr_t hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A key going down or up, posted as Windows makes its message: keys pressed
// or released while Alt is held, Alt itself and F10 are system keys
// (WM_SYSKEYDOWN/WM_SYSKEYUP), which a window procedure leaves to
// DefWindowProcA (Alt+F4 closes the window there). lParam: repeat count 1,
// the scan code, Alt's context bit, the previous and transition states.
struct KeyStroke {
    WPARAM vk = 0;
    bool down = true;
    bool repeat = false;  // a held key's repeat
    bool altDown = false;
    int scanCode = 0;
};
void PostKey(const Window& w, const KeyStroke& key);

// Calls the procedure of the earliest due window timer, as the message
// loop of a box that dispatches only those does; false when none is due.
bool DispatchDueTimer();

// Whether any GL drawing call was made since the last swap
// (drawing_watch.cpp).
bool DrawnSinceSwap();
void SetDrawnSinceSwap(bool drawn);
// While set, the drawing calls do not reach the GL, but still count as
// drawing (a backend's hook for a recorder that skips frames).
bool DrawingDropped();
void SetDrawingDropped(bool dropped);

}  // namespace telvo::winapi

#endif
