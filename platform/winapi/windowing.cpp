// The tables, window lookup, sent messages and what the window procedure has
// been told.
#include "windowing.h"

namespace telvo::winapi {
namespace {

bool drawnSinceSwap = false;
bool drawingDropped = false;

}  // namespace

Windowing& State()
{
    static Windowing* state = new Windowing;  // outlives every exit handler
    return *state;
}

// Steps before returning: from 0x100 the first handle is 0x104, the next 0x108. Windows, DCs and
// rendering contexts draw on the one sequence, so their handles differ from each other and from 0.
uintptr_t NewHandle() { return State().nextHandle += 4; }

Window* FindWindow(HWND hwnd)
{
    auto& windows = State().windows;
    auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows.end() ? nullptr : it->second.get();
}

Window* FindWindowOfDc(HDC hdc)
{
    uintptr_t h = reinterpret_cast<uintptr_t>(hdc);
    if (h == 0)
        return nullptr;
    for (auto& [handle, w] : State().windows)
        if (w->dcHandle == h)
            return w.get();
    return nullptr;
}

RenderingContext* FindContext(HGLRC hglrc)
{
    auto& contexts = State().contexts;
    auto it = contexts.find(reinterpret_cast<uintptr_t>(hglrc));
    return it == contexts.end() ? nullptr : it->second.get();
}

LRESULT SendToWindow(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = FindWindow(ToHwnd(hwnd));
    if (!w || !w->proc)
        return 0;
    // The procedure may destroy its own window and free the record, so nothing may touch w once
    // the call is made.
    WNDPROC proc = w->proc;
    return proc(ToHwnd(hwnd), msg, wParam, lParam);
}

void ReportActivation(Window& w, bool active, bool minimized)
{
    if (w.reportedActive == active && w.reportedMinimized == minimized)
        return;
    // Recorded before sending, so a nested call from the procedure with the same state returns
    // above instead of sending again. Callers must look the window up again afterwards.
    w.reportedActive = active;
    w.reportedMinimized = minimized;
    WPARAM wParam = (active ? WA_ACTIVE : WA_INACTIVE) | (static_cast<WPARAM>(minimized ? 1 : 0) << 16);
    SendToWindow(w.handle, WM_ACTIVATE, wParam, 0);
}

void ReportSize(Window& w)
{
    // A minimized window counts as 0 by 0. The reported sides start at -1, so even that size
    // differs the first time and is sent.
    int width = 0, height = 0;
    if (!w.minimized)
        native::ClientSize(w, &width, &height);
    if (width == w.reportedWidth && height == w.reportedHeight)
        return;
    w.reportedWidth = width;
    w.reportedHeight = height;
    SendToWindow(w.handle, WM_SIZE, w.minimized ? SIZE_MINIMIZED : SIZE_RESTORED, SizeLParam(width, height));
}

LPARAM SizeLParam(int width, int height)
{
    // 800 by 600 gives 0x02580320: 600 is 0x258 in the high word, 800 is 0x320 in the low one.
    return static_cast<LPARAM>((static_cast<uint32_t>(height & 0xffff) << 16) | (width & 0xffff));
}

void PostToQueue(uintptr_t hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Post(State().queue, ToHwnd(hwnd), message, wParam, lParam, timeGetTime());
}

void PostKey(const Window& w, const KeyStroke& key)
{
    // F10 pressed alone is a system key too, but its context bit stays clear, since that follows
    // altDown only.
    bool systemKey = key.altDown || key.vk == VK_MENU || key.vk == VK_F10;
    // Scan code 0x1E gives 0x001E0001: the code in bits 16 to 23 above a repeat count of 1.
    LPARAM lParam = 1 | (static_cast<LPARAM>(key.scanCode & 0xFF) << 16);
    if (key.altDown)
        lParam |= kKeyAltDown;
    if (key.down) {
        if (key.repeat)
            lParam |= kKeyWasDown;
        PostToQueue(w.handle, systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, key.vk, lParam);
    } else {
        // A released key was down before by definition, so both state bits are set whatever
        // key.repeat says.
        PostToQueue(w.handle, systemKey ? WM_SYSKEYUP : WM_KEYUP, key.vk, lParam | kKeyWasDown | kKeyReleased);
    }
}

bool DrawnSinceSwap() { return drawnSinceSwap; }
void SetDrawnSinceSwap(bool drawn) { drawnSinceSwap = drawn; }
bool DrawingDropped() { return drawingDropped; }
void SetDrawingDropped(bool dropped) { drawingDropped = dropped; }

}  // namespace telvo::winapi
