/*
 * Plays the operating system beneath the Windows calls: requests such as showing a surface or
 * pumping events each add a word to one shared list, and a few globals decide what the answers
 * are. A test sets those globals, makes its calls and then reads the list, whose order is the
 * order of the requests. Asking the client size or the time leaves no entry, so those two never
 * disturb a comparison of the list.
 */
#include "fake_backend.h"

#include <algorithm>

namespace fake_backend {

std::function<void()> pending;
uint64_t nowMs = 1000;
bool refuseSurfaces = false;
bool refuseContexts = false;
telvo::winapi::PixelFormatInfo offered{24, 16};

std::vector<std::string>& Calls()
{
    // Built on first use, so it is ready whichever source file's initialisers run first.
    static std::vector<std::string> calls;
    return calls;
}

int Count(const std::string& what) { return int(std::count(Calls().begin(), Calls().end(), what)); }

void Reset()
{
    Calls().clear();
    pending = nullptr;
    nowMs = 1000;
    refuseSurfaces = false;
    refuseContexts = false;
    offered = {24, 16};
}

}  // namespace fake_backend

namespace telvo::winapi {

void NativeDelete::operator()(NativeWindow* w) const { delete w; }
void NativeDelete::operator()(NativeContext* c) const { delete c; }

namespace native {

using fake_backend::Calls;

bool CreateSurface(Window& w, const SurfaceRequest& request)
{
    // Noted before the refusal is looked at, so a refused request counts as asked.
    Calls().push_back("create");
    if (fake_backend::refuseSurfaces)
        return false;
    w.native.reset(new NativeWindow{request.width, request.height});
    w.format = fake_backend::offered;
    return true;
}

void ShowSurface(Window&, bool first) { Calls().push_back(first ? "show first" : "show"); }
void HideSurface(Window&) { Calls().push_back("hide"); }
void RaiseSurface(Window&) { Calls().push_back("raise"); }
void FocusSurface(Window&) { Calls().push_back("focus"); }

void ClientSize(const Window& w, int* width, int* height)
{
    *width = w.native->width;
    *height = w.native->height;
}

void PumpEvents()
{
    Calls().push_back("pump");
    if (auto events = std::move(fake_backend::pending)) {
        // A moved-from std::function holds an unspecified value, so it is emptied by hand. This
        // comes before the call, so events that pump again do not run twice, and events may leave
        // a successor for the next pump.
        fake_backend::pending = nullptr;
        events();
    }
}

void ShowCursor(bool shown) { Calls().push_back(shown ? "cursor on" : "cursor off"); }
void HoldScreenSaver(bool hold) { Calls().push_back(hold ? "hold screen saver" : "release screen saver"); }

bool CreateContext(RenderingContext& c, Window&)
{
    Calls().push_back("context");
    if (fake_backend::refuseContexts)
        return false;
    c.native.reset(new NativeContext{1});
    return true;
}

bool MakeCurrent(RenderingContext&, Window&)
{
    Calls().push_back("current");
    return true;
}

void ReleaseCurrent(Window* drawable) { Calls().push_back(drawable ? "release" : "release gone"); }
void DetachContext(Window&) { Calls().push_back("detach"); }
void Present(Window&, bool drawn) { Calls().push_back(drawn ? "present drawn" : "present undrawn"); }

uint64_t NowMs() { return fake_backend::nowMs; }

}  // namespace native
}  // namespace telvo::winapi
