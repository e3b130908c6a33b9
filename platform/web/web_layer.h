// Internal state of the web layer: the one window (the page's canvas), its
// device and rendering contexts, the thread's message queue and timers.
// Everything runs on the page's main thread; handles given out are small
// integers looked up in the tables below, so a stale or made-up handle is
// refused instead of followed.
#ifndef TELVO_WEB_LAYER_H
#define TELVO_WEB_LAYER_H

#include "audio_reports.h"
#include "message_rules.h"
#include "platform.h"
#include "window_classes.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace telvo::web {

struct Window {
    uintptr_t handle = 0;
    uintptr_t dcHandle = 0;
    WNDPROC proc = nullptr;
    bool popup = false;
    bool visible = false;
    bool destroying = false;
    bool hidden = false;  // the page is hidden: as a minimised window
    bool reportedActive = false;
    bool reportedMinimized = false;
    int width = 0;  // the canvas's drawing size: the client area
    int height = 0;
    int pixelFormat = 0;
    std::vector<winapi::Timer> timers;
};

struct PlatformState {
    winapi::ClassTable classes;
    std::unique_ptr<Window> window;  // the page has one canvas: one window
    uintptr_t nextHandle = 0x100;

    winapi::PostedMessages queue;

    uintptr_t focus = 0;
    uintptr_t context = 0;  // the one rendering context, 0 while none
    int webglVersion = 0;   // of its WebGL context
    bool contextCurrent = false;
    int cursorCount = 0;
    bool fullscreen = false;  // the page holds full screen for the show
};

PlatformState& State();
uintptr_t NewHandle();

Window* FindWindow(HWND hwnd);
Window* FindWindowOfDc(HDC hdc);
inline HWND ToHwnd(uintptr_t h) { return reinterpret_cast<HWND>(h); }
inline HDC ToHdc(uintptr_t h) { return reinterpret_cast<HDC>(h); }
inline HGLRC ToHglrc(uintptr_t h) { return reinterpret_cast<HGLRC>(h); }

// Calls the window procedure directly, as Windows does for sent messages.
LRESULT SendToWindow(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void ReportActivation(Window& w, bool active, bool minimized);
void ReportSize(Window& w);
void PostInput(uintptr_t hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PurgeMessagesOf(uintptr_t hwnd);

// Takes the page's events (keys, leaving full screen, hiding, closing) into
// the queue, and the sound device's reports to the kit.
void PumpPageEvents();

// Calls the procedures of the window's timers that are due (the message
// loop of a box, which dispatches only those).
void DispatchDueTimers();

// Milliseconds on the page's clock in whole ones, for the timers.
uint64_t NowMs();

}  // namespace telvo::web

#endif
