// A scripted stand-in for the Windows calls of platform.h, for tests that run
// the system code (or a platform component such as the BMP reader or the
// sound kit) without a display.
//
// It logs every call in order, records every message box and answers it from
// a script, fails any call on demand, keeps a per-thread message queue with
// window timers on a fake millisecond clock, and delivers the messages that
// Windows sends from inside a call (WM_SIZE from CreateWindowExA, WM_ACTIVATE
// and WM_SIZE from ShowWindow) straight to the window procedure.
#ifndef TELVO_TESTS_FAKE_PLATFORM_H
#define TELVO_TESTS_FAKE_PLATFORM_H

#include "platform.h"

#include <functional>
#include <string>
#include <vector>

namespace fake {

// One platform call, by name, with its arguments formatted as text, e.g.
// {"SetTimer", "1,260"} or {"MessageBoxA", "ERROR|Window Creation Error."}.
struct Call {
    std::string name;
    std::string args;
};

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Back to a fresh state: no calls, no boxes, no windows, nothing failing,
// an empty queue, clock at 0, display mode 640 x 480 supported.
void Reset();

// Every call made since Reset, in order.
const std::vector<Call>& Calls();
// Forgets the calls logged so far, leaving all other state as it is.
void ClearLog();
// Only the names, optionally only those in `only` (in call order).
std::vector<std::string> CallNames(const std::vector<std::string>& only = {});
// Appends an entry to the call log (used by the fake sound kit and the GL
// recorder's bridge so that one log shows the order across them).
void LogCall(const std::string& name, const std::string& args = "");

// Make `name` fail: the call numbered `nth` (1 = the next one) and, with
// `times` < 0, every one after it too. The failure value is the one Windows
// gives: 0/NULL/FALSE, DISP_CHANGE_BADMODE for ChangeDisplaySettingsA.
void FailCall(const std::string& name, int nth = 1, int times = 1);

// Message boxes shown since Reset, and the answers they get: queued answers
// are used in order; without one, MB_YESNO gets IDYES and others IDOK.
const std::vector<Box>& Boxes();
void AnswerNextBox(int answer);
// Runs while each box is open, before it is answered (a modal box pumps the
// thread's messages: a test can dispatch a WM_TIMER from here).
void OnBox(std::function<void(const Box&)> hook);

// The thread's message queue. Posted messages come out of PeekMessageA in
// order; when the queue is empty, due timers produce WM_TIMER (one pending
// per timer, as on Windows).
void PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs when PeekMessageA finds nothing to return (an idle pass), before it
// returns FALSE, with the count of idle passes so far (1 for the first).
// The hook may post messages; they are returned on the next call.
void OnIdle(std::function<void(int idlePass)> hook);
int IdlePasses();

// The millisecond clock returned by timeGetTime.
void SetClock(DWORD ms);
void AdvanceClock(DWORD ms);
// Added to the clock after every timeGetTime call (0 by default).
void SetClockStep(DWORD ms);

// Display mode: whether 640 x 480 (any requested mode) is offered; whether
// the mode is changed now; the cursor display counter.
void SetModeSupported(bool supported);
bool ModeChanged();
int CursorCount();

// The window, as created: 0 when none exists (or it was destroyed).
HWND Window();
DWORD WindowStyle();
DWORD WindowExStyle();
std::string WindowTitle();
WNDPROC WindowProc();
// Client area size reported for the window (outer size for a popup, outer
// size less a frame for an overlapped window).
int ClientWidth();
int ClientHeight();
// The period of timer `id` on the window, 0 when it is not armed.
UINT TimerPeriod(UINT_PTR id);
// The context current on the thread, 0 when none.
HGLRC CurrentContext();
// Whether a context exists (created and not deleted).
bool ContextAlive();
// The registered class as passed to RegisterClassA (name copied).
const WNDCLASSA& RegisteredClass();
std::string RegisteredClassName();
// The last DEVMODEA and PIXELFORMATDESCRIPTOR passed in, copied.
const DEVMODEA& LastDisplayMode();
const PIXELFORMATDESCRIPTOR& LastPixelFormat();
int SwapCount();

}  // namespace fake

#endif
