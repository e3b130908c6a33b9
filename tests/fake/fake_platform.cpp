/*
 * Plays the part of Windows for the tests: the window, message, timer, display mode and GL context
 * calls are defined here over one shared State, with no real desktop behind them. A test calls
 * Reset, scripts failures, answers, hooks and the clock through the fake functions, runs the
 * program and then reads back the log and the state. Window creation and showing call the
 * registered window procedure directly, while posted messages, quit and timers wait for
 * PeekMessageA and reach it through DispatchMessageA. Time moves only when a test moves it or sets
 * a step for timeGetTime.
 */
#include "fake_platform.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace fake {
namespace {

// Calls number nth to nth + times - 1 fail, counted from 1 since FailCall; a negative times fails
// from nth on without end.
struct Failure {
    int seen = 0;
    int nth = 0;
    int times = 0;
};

struct Timer {
    UINT period = 0;
    // A point on the fake clock, not a remaining time.
    DWORD due = 0;
};

// The member defaults are the state of a fresh system. There is room for one class, one window,
// one device context and one rendering context.
struct State {
    std::vector<Call> calls;
    std::map<std::string, Failure> failures;
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::function<void(const Box&)> onBox;
    std::deque<MSG> queue;
    // A flag and not a queued message, so that quit is delivered only once the queue is empty.
    bool quitPosted = false;
    int quitCode = 0;
    std::function<void(int)> onIdle;
    int idlePasses = 0;
    DWORD clock = 0;
    DWORD clockStep = 0;
    bool modeSupported = true;
    bool modeChanged = false;
    int cursorCount = 0;
    bool classRegistered = false;
    WNDCLASSA windowClass{};
    std::string className;
    HWND window = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;
    int clientWidth = 0;
    int clientHeight = 0;
    std::map<UINT_PTR, Timer> timers;
    HWND focus = nullptr;
    bool dcHeld = false;
    bool contextAlive = false;
    HGLRC current = nullptr;
    DEVMODEA lastMode{};
    PIXELFORMATDESCRIPTOR lastFormat{};
    int swaps = 0;
    // Goes up with each window, so one created after a DestroyWindow gets a new handle and the old
    // one is no longer recognised.
    int nextWindow = 1;
};

// Built on first use, so it also works for callers that run during static initialisation.
State& S()
{
    static State state;
    return state;
}

// Handles are small made-up values, distinct per kind.
HWND WindowHandleFor(int n) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + n)); }
HDC const theDC = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x2000));
HGLRC const theRC = reinterpret_cast<HGLRC>(static_cast<uintptr_t>(0x3000));

void Log(const char* name, const std::string& args = "") { S().calls.push_back({name, args}); }

// Each query counts as one call, so a fake must ask exactly once, and ask before its other checks:
// behind a short-circuit a call would go uncounted. With nth 2 and times 1, the first call has 1 <
// 2 and passes, the second has 2 < 3 and fails, the third passes again.
bool Fails(const char* name)
{
    auto it = S().failures.find(name);
    if (it == S().failures.end())
        return false;
    Failure& f = it->second;
    f.seen++;
    if (f.seen < f.nth)
        return false;
    return f.times < 0 || f.seen < f.nth + f.times;
}

std::string Num(long long v) { return std::to_string(v); }

bool IsWindow(HWND hwnd) { return hwnd != nullptr && hwnd == S().window; }

// Runs the procedure before returning, and it may call back into these functions. Messages for a
// destroyed or unknown window are dropped with 0.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hwnd) || !S().windowClass.lpfnWndProc)
        return 0;
    return S().windowClass.lpfnWndProc(hwnd, message, wParam, lParam);
}

// Height in the upper 16 bits, width in the lower: 640 by 480 gives 0x01E00280. The mask keeps a
// negative width from spilling into the height.
LPARAM SizeParam(int w, int h)
{
    return static_cast<LPARAM>((static_cast<DWORD>(h) << 16) | (static_cast<DWORD>(w) & 0xffff));
}

}  // namespace

// Also drops hooks, planned failures and queued messages, so it has to come before any scripting.
void Reset() { S() = State(); }

const std::vector<Call>& Calls() { return S().calls; }
void ClearLog() { S().calls.clear(); }

// The result follows the order of the calls, not that of the filter; an empty filter takes them
// all. The break keeps a name listed twice from adding its call twice.
std::vector<std::string> CallNames(const std::vector<std::string>& only)
{
    std::vector<std::string> names;
    for (const Call& c : S().calls) {
        if (only.empty()) {
            names.push_back(c.name);
            continue;
        }
        for (const std::string& o : only)
            if (o == c.name) {
                names.push_back(c.name);
                break;
            }
    }
    return names;
}

// Puts a call into the same log from outside, so its order among the window calls can be checked.
void LogCall(const std::string& name, const std::string& args) { S().calls.push_back({name, args}); }

// Replaces any earlier plan for the name and starts counting anew.
void FailCall(const std::string& name, int nth, int times)
{
    Failure f;
    f.nth = nth;
    f.times = times;
    S().failures[name] = f;
}

const std::vector<Box>& Boxes() { return S().boxes; }
void AnswerNextBox(int answer) { S().answers.push_back(answer); }
void OnBox(std::function<void(const Box&)> hook) { S().onBox = std::move(hook); }

void PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = S().clock;
    S().queue.push_back(m);
}

void OnIdle(std::function<void(int)> hook) { S().onIdle = std::move(hook); }
int IdlePasses() { return S().idlePasses; }

void SetClock(DWORD ms) { S().clock = ms; }
void AdvanceClock(DWORD ms) { S().clock += ms; }
void SetClockStep(DWORD ms) { S().clockStep = ms; }

void SetModeSupported(bool supported) { S().modeSupported = supported; }
bool ModeChanged() { return S().modeChanged; }
int CursorCount() { return S().cursorCount; }

HWND Window() { return S().window; }
DWORD WindowStyle() { return S().style; }
DWORD WindowExStyle() { return S().exStyle; }
std::string WindowTitle() { return S().title; }
WNDPROC WindowProc() { return S().windowClass.lpfnWndProc; }
int ClientWidth() { return S().clientWidth; }
int ClientHeight() { return S().clientHeight; }

// 0 stands for a timer that is not set.
UINT TimerPeriod(UINT_PTR id)
{
    auto it = S().timers.find(id);
    return it == S().timers.end() ? 0 : it->second.period;
}

HGLRC CurrentContext() { return S().current; }
bool ContextAlive() { return S().contextAlive; }
const WNDCLASSA& RegisteredClass() { return S().windowClass; }
std::string RegisteredClassName() { return S().className; }
const DEVMODEA& LastDisplayMode() { return S().lastMode; }
const PIXELFORMATDESCRIPTOR& LastPixelFormat() { return S().lastFormat; }
int SwapCount() { return S().swaps; }

}  // namespace fake

using fake::Fails;
using fake::Log;
using fake::Num;
using fake::S;

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR)
{
    Log("GetModuleHandleA");
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name)
{
    // Predefined icons are passed as small integers in the pointer, so the value is logged as a
    // number and never read as a string.
    Log("LoadIconA", Num(static_cast<long long>(reinterpret_cast<uintptr_t>(name))));
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x5000));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name)
{
    Log("LoadCursorA", Num(static_cast<long long>(reinterpret_cast<uintptr_t>(name))));
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x5001));
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
    Log("RegisterClassA", wc && wc->lpszClassName ? wc->lpszClassName : "");
    if (Fails("RegisterClassA") || !wc || !wc->lpszClassName || S().classRegistered)
        return 0;
    S().classRegistered = true;
    S().windowClass = *wc;
    S().className = wc->lpszClassName;
    // The caller's string need not outlive the call. The name is kept as a copy in className, and
    // the pointer is cleared so that it cannot be followed later.
    S().windowClass.lpszClassName = nullptr;
    return 0xC001;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    Log("ChangeDisplaySettingsA", mode ? "mode," + Num(flags) : "null," + Num(flags));
    if (Fails("ChangeDisplaySettingsA"))
        return DISP_CHANGE_BADMODE;
    // A null mode asks for the desktop's own settings back.
    if (!mode) {
        S().modeChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Noted before the support check, so a test can see which mode was asked for even when it is
    // refused.
    S().lastMode = *mode;
    if (!S().modeSupported)
        return DISP_CHANGE_BADMODE;
    S().modeChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

int WINAPI ShowCursor(BOOL show)
{
    Log("ShowCursor", Num(show));
    S().cursorCount += show ? 1 : -1;
    return S().cursorCount;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    fake::Box box{owner, text ? text : "", caption ? caption : "", type};
    Log("MessageBoxA", box.caption + "|" + box.text);
    // Recorded before the hook runs, and the answer is taken after it, so a hook can still choose
    // the answer to the box it is told about.
    S().boxes.push_back(box);
    if (S().onBox)
        S().onBox(box);
    if (!S().answers.empty()) {
        int answer = S().answers.front();
        S().answers.pop_front();
        return answer;
    }
    // With no answer scripted, a yes/no box is answered with yes and other kinds with OK.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int w, int h,
                            HWND, HMENU, HINSTANCE, LPVOID)
{
    Log("CreateWindowExA", Num(x) + "," + Num(y) + "," + Num(w) + "," + Num(h));
    if (Fails("CreateWindowExA") || !S().classRegistered || !className || S().className != className || S().window)
        return nullptr;
    HWND hwnd = fake::WindowHandleFor(S().nextWindow++);
    // Stored before WM_SIZE is sent, since Send ignores a handle that is not the current window.
    // The procedure thus sees the size before the caller has the handle.
    S().window = hwnd;
    S().style = style;
    S().exStyle = exStyle;
    S().title = title ? title : "";
    // An overlapped window loses a frame and a caption from its outer size.
    bool framed = (style & WS_POPUP) == 0;
    // A framed window of 640 by 480 keeps a client area of 624 by 441; a popup keeps its full
    // size.
    S().clientWidth = framed ? w - 16 : w;
    S().clientHeight = framed ? h - 39 : h;
    fake::Send(hwnd, WM_SIZE, SIZE_RESTORED, fake::SizeParam(S().clientWidth, S().clientHeight));
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hwnd)
{
    Log("DestroyWindow");
    if (Fails("DestroyWindow") || !fake::IsWindow(hwnd))
        return FALSE;
    // The procedure is not told. ReleaseDC refuses the handle from here on, so a held DC has to be
    // released first.
    S().window = nullptr;
    S().timers.clear();
    if (S().focus == hwnd)
        S().focus = nullptr;
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd)
{
    Log("ShowWindow", Num(cmd));
    if (!fake::IsWindow(hwnd))
        return FALSE;
    // Both messages are sent whatever the command is, activation first.
    fake::Send(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    fake::Send(hwnd, WM_SIZE, SIZE_RESTORED, fake::SizeParam(S().clientWidth, S().clientHeight));
    return FALSE;  // it was hidden before
}

BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
    Log("SetForegroundWindow");
    return fake::IsWindow(hwnd);
}

HWND WINAPI SetFocus(HWND hwnd)
{
    Log("SetFocus");
    HWND previous = S().focus;
    if (fake::IsWindow(hwnd))
        S().focus = hwnd;
    return previous;
}

HWND WINAPI GetFocus(void) { return S().focus; }

BOOL WINAPI PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove)
{
    // Sources are tried in a fixed order: queue, quit, due timers, then idle. The window and range
    // filters are ignored, and without PM_REMOVE the same message comes back next time.
    auto& s = S();
    if (!s.queue.empty()) {
        *msg = s.queue.front();
        if (remove & PM_REMOVE)
            s.queue.pop_front();
        return TRUE;
    }
    if (s.quitPosted) {
        std::memset(msg, 0, sizeof(*msg));
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(s.quitCode);
        if (remove & PM_REMOVE)
            s.quitPosted = false;
        return TRUE;
    }
    for (auto& [id, timer] : s.timers) {
        // The signed difference survives the wrap of the 32-bit clock: at 0xFFFFFFFB a timer due
        // at 5 gives -10 and waits. Among several due timers the lowest id goes first.
        if (static_cast<int32_t>(s.clock - timer.due) >= 0) {
            std::memset(msg, 0, sizeof(*msg));
            msg->hwnd = s.window;
            msg->message = WM_TIMER;
            msg->wParam = id;
            msg->time = s.clock;
            // Counted from now and not from the missed time, so a 10 ms timer looked at 35 ms late
            // fires once, not three times.
            if (remove & PM_REMOVE)
                timer.due = s.clock + timer.period;
            return TRUE;
        }
    }
    // The hook is where a test can post messages or move the clock while the program's loop runs.
    // What it posts is seen by the next call, as this one still returns FALSE.
    s.idlePasses++;
    if (s.onIdle)
        s.onIdle(s.idlePasses);
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    Log("TranslateMessage", Num(msg ? msg->message : 0));
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    Log("DispatchMessageA", Num(msg ? msg->message : 0));
    if (!msg)
        return 0;
    return fake::Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int code)
{
    Log("PostQuitMessage", Num(code));
    S().quitPosted = true;
    S().quitCode = code;
}

LRESULT WINAPI DefWindowProcA(HWND, UINT message, WPARAM wParam, LPARAM)
{
    Log("DefWindowProcA", Num(message) + "," + Num(static_cast<long long>(wParam)));
    // No default action is taken: a WM_CLOSE passed on to here leaves the window standing.
    return 0;
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT period, TIMERPROC)
{
    Log("SetTimer", Num(static_cast<long long>(id)) + "," + Num(period));
    if (Fails("SetTimer") || !fake::IsWindow(hwnd))
        return 0;
    // Setting an id again replaces its timer and restarts the period. The callback is ignored;
    // expiry shows only as WM_TIMER.
    S().timers[id] = fake::Timer{period, S().clock + period};
    return id;
}

HDC WINAPI GetDC(HWND hwnd)
{
    Log("GetDC");
    if (Fails("GetDC") || !fake::IsWindow(hwnd))
        return nullptr;
    // A single flag and not a count, so one release matches any number of gets.
    S().dcHeld = true;
    return fake::theDC;
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc)
{
    Log("ReleaseDC");
    if (Fails("ReleaseDC") || !fake::IsWindow(hwnd) || dc != fake::theDC || !S().dcHeld)
        return 0;
    S().dcHeld = false;
    return 1;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd)
{
    Log("ChoosePixelFormat");
    // Copied before the failure check, so the requested format can be read even after a refusal.
    if (pfd)
        S().lastFormat = *pfd;
    if (Fails("ChoosePixelFormat") || dc != fake::theDC || !pfd)
        return 0;
    return 7;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
    Log("SetPixelFormat", Num(format));
    if (Fails("SetPixelFormat") || dc != fake::theDC)
        return FALSE;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC)
{
    S().swaps++;
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc)
{
    Log("wglCreateContext");
    if (Fails("wglCreateContext") || dc != fake::theDC)
        return nullptr;
    S().contextAlive = true;
    return fake::theRC;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC rc)
{
    Log("wglMakeCurrent", rc ? "rc" : "null");
    if (Fails("wglMakeCurrent"))
        return FALSE;
    // Letting go of the context works with any DC, while making one current needs the known DC and
    // a context that still exists.
    if (!rc) {
        S().current = nullptr;
        return TRUE;
    }
    if (dc != fake::theDC || rc != fake::theRC || !S().contextAlive)
        return FALSE;
    S().current = rc;
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC rc)
{
    Log("wglDeleteContext");
    if (Fails("wglDeleteContext") || rc != fake::theRC || !S().contextAlive)
        return FALSE;
    S().contextAlive = false;
    // Deleting the current context also ends its being current.
    if (S().current == rc)
        S().current = nullptr;
    return TRUE;
}

DWORD WINAPI timeGetTime(void)
{
    // The step applies after the reading: at 100 with a step of 5 the calls give 100, then 105.
    // This lets a loop that waits for time to pass come to an end.
    DWORD now = S().clock;
    S().clock += S().clockStep;
    return now;
}

}  // extern "C"
