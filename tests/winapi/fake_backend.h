// A scripted native side for the Windows calls of platform/winapi: surfaces
// and contexts that only note what was asked of them, events the test
// injects, and a clock that moves only when the test moves it.
#ifndef TELVO_TESTS_WINAPI_FAKE_BACKEND_H
#define TELVO_TESTS_WINAPI_FAKE_BACKEND_H

#include "windowing.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telvo::winapi {

struct NativeWindow {
    int width = 0, height = 0;  // the client area the window procedure is told
};

struct NativeContext {
    int id = 0;
};

}  // namespace telvo::winapi

namespace fake_backend {

// What was asked of the native side, in order: "create", "show", "show
// first", "hide", "raise", "focus", "cursor on"/"cursor off", "hold
// screen saver"/"release screen saver", "context", "current", "release",
// "release gone", "detach", "present drawn"/"present undrawn", "pump".
std::vector<std::string>& Calls();
// How many of Calls() are `what`.
int Count(const std::string& what);

// Runs inside PumpEvents: the native events of the test's making.
extern std::function<void()> pending;
extern uint64_t nowMs;
extern bool refuseSurfaces;
extern bool refuseContexts;
extern telvo::winapi::PixelFormatInfo offered;

// Back to the start: no calls, no events, every surface and context made,
// the clock at 1000 ms.
void Reset();

}  // namespace fake_backend

#endif
