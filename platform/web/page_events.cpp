// The page's events turned into window messages (platform/winapi/backend.h),
// and the sound device's reports taken on the way.
#include "web_layer.h"

extern "C" int telvo_page_next_event(int* out);

namespace telvo::web {
namespace {

// The page's events, as library_page.js numbers them.
enum PageEvent { kKeyDown = 1, kKeyUp = 2, kCloseRequest = 3, kFullscreenLeft = 4, kVisibility = 5 };

Window* TheWindow()
{
    auto& windows = winapi::State().windows;
    Window* w = windows.empty() ? nullptr : windows.begin()->second.get();
    return w && !w->destroying ? w : nullptr;
}

}  // namespace

void PumpPageEvents()
{
    int e[3];
    while (telvo_page_next_event(e)) {
        Window* w = TheWindow();
        if (!w)
            continue;
        switch (e[0]) {
        case kKeyDown:
        case kKeyUp:
            if (Window* focused = winapi::FindWindow(winapi::ToHwnd(winapi::State().focus))) {
                winapi::KeyStroke key;
                key.vk = WPARAM(e[1] & 0xff);
                key.down = e[0] == kKeyDown;
                key.altDown = e[2] != 0;
                winapi::PostKey(*focused, key);
            }
            break;
        case kFullscreenLeft: {
            // The browser takes full screen back on Esc and keeps the key
            // from the page: it is the Esc key going down.
            winapi::KeyStroke esc;
            esc.vk = VK_ESCAPE;
            winapi::PostKey(*w, esc);
            break;
        }
        case kVisibility:
            // A hidden page is a minimised window: nothing is drawn, the
            // timers (and with them the sound) go on.
            w->minimized = e[1] != 0;
            winapi::ReportActivation(*w, !w->minimized, w->minimized);
            break;
        case kCloseRequest:
            // Closing the tab: the system's close command.
            winapi::SendToWindow(w->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default: break;
        }
    }
    TakeAudioReports();
}

}  // namespace telvo::web
