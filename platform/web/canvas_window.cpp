// The page's canvas as the one window there is (platform/winapi/backend.h):
// the canvas is its client area, at the size the program asks for (the page
// scales it to what the browser window or the screen offers, aspect kept).
#include "web_layer.h"

extern "C" {
void telvo_page_set_title(const char* title);
void telvo_page_show_canvas(int shown);
void telvo_page_set_canvas_size(int width, int height);
void telvo_page_show_cursor(int shown);
void telvo_page_hold_screen(int hold);
}

namespace telvo::winapi {

void NativeDelete::operator()(NativeWindow* w) const
{
    telvo_page_show_canvas(0);
    delete w;
}

void NativeDelete::operator()(NativeContext* c) const { delete c; }

namespace native {

bool CreateSurface(Window& w, const SurfaceRequest& request)
{
    // The canvas is the one window there is, and it has no parent.
    if (request.hasParent || !State().windows.empty())
        return false;
    // A page has no frame to take from the outer size: the canvas is the
    // whole window.
    w.native.reset(new NativeWindow{request.width, request.height});
    w.format = {24, 16};  // as a WebGL canvas draws
    telvo_page_set_canvas_size(request.width, request.height);
    telvo_page_set_title(request.title);
    return true;
}

void ShowSurface(Window&, bool) { telvo_page_show_canvas(1); }
void HideSurface(Window&) { telvo_page_show_canvas(0); }
void RaiseSurface(Window&) {}
void FocusSurface(Window&) {}

void ClientSize(const Window& w, int* width, int* height)
{
    *width = w.native->width;
    *height = w.native->height;
}

void PumpEvents() { telvo::web::PumpPageEvents(); }

void ShowCursor(bool shown) { telvo_page_show_cursor(shown ? 1 : 0); }

// The screen kept on while the show runs (the page's wake lock).
void HoldScreenSaver(bool hold) { telvo_page_hold_screen(hold ? 1 : 0); }

}  // namespace native
}  // namespace telvo::winapi
