// The layer's state, window lookup, sent messages and what the window
// procedure has been told; the clocks.
#include "web_layer.h"

#include <algorithm>

extern "C" double telvo_page_now(void);

namespace telvo::web {
namespace {

std::vector<AudioReports*>& AudioDevices()
{
    static std::vector<AudioReports*> devices;
    return devices;
}

}  // namespace

PlatformState& State()
{
    static PlatformState state;
    return state;
}

uintptr_t NewHandle() { return State().nextHandle += 4; }

Window* FindWindow(HWND hwnd)
{
    Window* w = State().window.get();
    return (w && hwnd && reinterpret_cast<uintptr_t>(hwnd) == w->handle) ? w : nullptr;
}

Window* FindWindowOfDc(HDC hdc)
{
    Window* w = State().window.get();
    return (w && hdc && reinterpret_cast<uintptr_t>(hdc) == w->dcHandle) ? w : nullptr;
}

LRESULT SendToWindow(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = FindWindow(ToHwnd(hwnd));
    if (!w || !w->proc)
        return 0;
    return w->proc(ToHwnd(hwnd), msg, wParam, lParam);
}

void ReportActivation(Window& w, bool active, bool minimized)
{
    if (w.reportedActive == active && w.reportedMinimized == minimized)
        return;
    w.reportedActive = active;
    w.reportedMinimized = minimized;
    WPARAM wParam = static_cast<WPARAM>((minimized ? 1u : 0u) << 16 | (active ? WA_ACTIVE : WA_INACTIVE));
    SendToWindow(w.handle, WM_ACTIVATE, wParam, 0);
}

void ReportSize(Window& w)
{
    LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(w.height & 0xffff) << 16) | (w.width & 0xffff));
    SendToWindow(w.handle, WM_SIZE, SIZE_RESTORED, size);
}

void WatchAudio(AudioReports* device) { AudioDevices().push_back(device); }

void UnwatchAudio(AudioReports* device)
{
    auto& devices = AudioDevices();
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

void TakeAudioReports()
{
    // A report may close a device (the kit frees its stream): walk a copy.
    std::vector<AudioReports*> devices = AudioDevices();
    for (AudioReports* d : devices)
        if (std::find(AudioDevices().begin(), AudioDevices().end(), d) != AudioDevices().end())
            d->TakeReports();
}

double NowMsPrecise() { return telvo_page_now(); }

uint64_t NowMs() { return static_cast<uint64_t>(telvo_page_now()); }

}  // namespace telvo::web

// Milliseconds since the page was opened, wrapping at 2^32 as on Windows.
DWORD WINAPI timeGetTime(void) { return static_cast<DWORD>(telvo::web::NowMs() & 0xffffffffu); }
