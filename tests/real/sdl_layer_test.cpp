// The layer over SDL2 against a real X server (run under with_xvfb.sh):
// what a window procedure is told of the SDL windows' events and when,
// keys, the screen saver, GL contexts and swaps, the pace, display modes,
// boxes and signals. The rules written once in platform/winapi have their
// own tests, without a display (tests/winapi).
#include "platform.h"
#include "frame_pacer.h"
#include "layer_hooks.h"
#include "recording_window.h"
#include "runtime_startup.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros would clash with.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

// The swap intervals the layer asks SDL for. Mesa's software GL offers no
// swap control at all, so what the layer asks for is all a test can see
// here; the request itself still goes on to SDL.
static std::vector<int> requestedSwapIntervals;

// Set by a test: the driver takes every interval asked for (and ignores
// it: the swaps still wait for nothing, as under Mesa's vblank_mode=0).
static bool swapControlTaken = false;

extern "C" int SDL_GL_SetSwapInterval(int interval)
{
    requestedSwapIntervals.push_back(interval);
    if (swapControlTaken)
        return 0;
    using Real = int (*)(int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_GL_SetSwapInterval"));
    return real ? real(interval) : -1;
}

// Set by a test: the refresh rate the display reports, in place of Xvfb's.
static int madeUpRefreshHz = 0;

extern "C" int SDL_GetCurrentDisplayMode(int display, SDL_DisplayMode* mode)
{
    using Real = int (*)(int, SDL_DisplayMode*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_GetCurrentDisplayMode"));
    int result = real ? real(display, mode) : -1;
    if (result == 0 && madeUpRefreshHz)
        mode->refresh_rate = madeUpRefreshHz;
    return result;
}

namespace {

using namespace testwindow;

const PIXELFORMATDESCRIPTOR kProgramFormat = ProgramFormat();

class SdlLayer : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(RegisterRecordingClass("LayerTest"), 0); }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under with_xvfb.sh)";
        testwindow::Reset();
    }

    void TearDown() override
    {
        for (HWND w : windows)
            DestroyWindow(w);
        DrainQueue();
    }

    HWND Create(DWORD style = WS_OVERLAPPEDWINDOW, int w = 320, int h = 240, const char* title = "layer test")
    {
        HWND hwnd = CreateWindowExA(WS_EX_APPWINDOW, "LayerTest", title, style, 0, 0, w, h, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        if (hwnd)
            windows.push_back(hwnd);
        return hwnd;
    }

    // A 64x48 popup window with the program's pixel format and a rendering
    // context current on its DC.
    GlWindow MakeGlWindow(const char* title) { return WithCurrentContext(Create(WS_POPUP, 64, 48, title)); }

    static void DrainQueue()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Drains for a while: the X server's own reports of a window just shown
    // (focus, mapping) come in asynchronously and must not land among the
    // events a test injects next.
    static void SettleQueue()
    {
        for (int i = 0; i < 15; ++i) {
            DrainQueue();
            SDL_Delay(20);
        }
        DrainQueue();
    }

    // The SDL window behind our window, found by its title.
    static Uint32 SdlIdOf(const char* title)
    {
        for (Uint32 id = 1; id < 256; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string(SDL_GetWindowTitle(w)) == title)
                return id;
        return 0;
    }

    static void PushWindowEvent(Uint32 id, Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = event;
        SDL_PushEvent(&e);
    }

    std::vector<HWND> windows;
};

// The layer's clock, for timers and timeGetTime, in the test's hands for
// its lifetime: time passes only when the test moves it on.
class ManualClock {
public:
    explicit ManualClock(uint64_t start = 1000) : now_(start)
    {
        telvo::sdl::LayerHooks hooks;
        hooks.clockMs = [this] { return now_; };
        telvo::sdl::SetLayerHooks(std::move(hooks));
    }
    ~ManualClock() { telvo::sdl::SetLayerHooks({}); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void Advance(uint64_t ms) { now_ += ms; }

private:
    uint64_t now_;
};

TEST_F(SdlLayer, CreationAndShowingTellTheProcedureAtOnce)
{
    HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240);
    ASSERT_NE(w, nullptr);
    auto sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u) << "WM_SIZE from inside CreateWindowExA";
    EXPECT_EQ(sizes[0].hwnd, w);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 320);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 240);
    EXPECT_TRUE(Of(WM_ACTIVATE).empty()) << "a hidden window is not active";

    received.clear();
    EXPECT_FALSE(ShowWindow(w, SW_SHOW)) << "it was hidden before";
    auto activations = Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);
    EXPECT_EQ(HIWORD(activations[0].wParam), 0);
    EXPECT_EQ(GetFocus(), w);

    // The procedure is asked about the screen saver and the monitor.
    std::vector<WPARAM> commands;
    for (const Received& m : Of(WM_SYSCOMMAND))
        commands.push_back(m.wParam);
    EXPECT_EQ(commands, (std::vector<WPARAM>{SC_SCREENSAVE, SC_MONITORPOWER}));
    // Hidden and shown again, the window is not asked again.
    received.clear();
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(Of(WM_SYSCOMMAND).empty()) << "asked once, at the first showing";
    EXPECT_EQ(GetFocus(), w);
    // The X server's own reports of the window hidden and shown again.
    SettleQueue();

    // Already active: raising and focusing again tells nothing new.
    received.clear();
    SetForegroundWindow(w);
    SetFocus(w);
    DrainQueue();
    EXPECT_TRUE(Of(WM_ACTIVATE).empty());

    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(GetFocus(), nullptr);
    windows.clear();
}

TEST_F(SdlLayer, ScreenSaverIsOffOnlyWhileARefusingWindowLives)
{
    struct Case {
        bool refuse;
        bool enabledWhileShown;
    };
    for (Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.refuse ? "procedure refuses" : "procedure passes on");
        refuseScreenSaver = c.refuse;
        HWND w = Create();
        ASSERT_NE(w, nullptr);
        ShowWindow(w, SW_SHOW);
        EXPECT_EQ(SDL_IsScreenSaverEnabled() == SDL_TRUE, c.enabledWhileShown);
        DestroyWindow(w);
        windows.clear();
        EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    }
}

TEST_F(SdlLayer, CloseButtonGoesThroughTheSystemCommand)
{
    struct Case {
        bool closeQuits;
        bool windowSurvives;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.closeQuits ? "procedure posts the quit message" : "default handling");
        closeQuits = c.closeQuits;
        HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240, "closing");
        ASSERT_NE(w, nullptr);
        Uint32 id = SdlIdOf("closing");
        ASSERT_NE(id, 0u);
        received.clear();
        PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
        MSG m;
        bool quit = false;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            quit |= m.message == WM_QUIT;
        ASSERT_GE(received.size(), 2u);
        EXPECT_EQ(received[0].message, static_cast<UINT>(WM_SYSCOMMAND));
        EXPECT_EQ(received[0].wParam, static_cast<WPARAM>(SC_CLOSE));
        EXPECT_EQ(received[1].message, static_cast<UINT>(WM_CLOSE));
        EXPECT_EQ(quit, c.closeQuits);
        EXPECT_EQ(GetDC(w) != nullptr, c.windowSurvives);
        DestroyWindow(w);
        windows.clear();
    }
}

TEST_F(SdlLayer, KeysArriveAsVirtualKeyCodes)
{
    HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240, "keys");
    ASSERT_NE(w, nullptr);
    Uint32 id = SdlIdOf("keys");
    DrainQueue();
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        WPARAM vk;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
        {SDL_SCANCODE_A, SDLK_a, 'A'},
        {SDL_SCANCODE_Z, SDLK_z, 'Z'},
        {SDL_SCANCODE_7, SDLK_7, '7'},
        {SDL_SCANCODE_0, SDLK_0, '0'},
        {SDL_SCANCODE_F1, SDLK_F1, 0x70},
        {SDL_SCANCODE_F12, SDLK_F12, 0x7B},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0x10},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0x11},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, 0x65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        // Press, a held key's repeat, release.
        const Uint32 types[] = {SDL_KEYDOWN, SDL_KEYDOWN, SDL_KEYUP};
        for (int i = 0; i < 3; ++i) {
            SDL_Event e{};
            e.type = types[i];
            e.key.windowID = id;
            e.key.repeat = i == 1;
            e.key.keysym.scancode = c.scancode;
            e.key.keysym.sym = c.sym;
            SDL_PushEvent(&e);
        }
        MSG m[3];
        for (MSG& one : m)
            ASSERT_TRUE(PeekMessageA(&one, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m[0].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(m[1].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(m[2].message, static_cast<UINT>(WM_KEYUP));
        for (const MSG& one : m) {
            EXPECT_EQ(one.wParam, c.vk);
            EXPECT_EQ(one.hwnd, w);
        }
        EXPECT_EQ((m[0].lParam >> 30) & 3, 0) << "a first press";
        EXPECT_EQ((m[1].lParam >> 30) & 3, 1) << "a repeat has the previous-state bit";
        EXPECT_EQ((m[2].lParam >> 30) & 3, 3) << "a release has its previous-state and transition bits set";
    }
}

TEST_F(SdlLayer, KeysWithAltAreSystemKeysAndAltF4Closes)
{
    closeQuits = true;
    HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240, "system keys");
    ASSERT_NE(w, nullptr);
    Uint32 id = SdlIdOf("system keys");
    SettleQueue();
    struct Key {
        Uint32 type;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        UINT message;
        WPARAM vk;
        bool altBit;
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;
        bool closes;
    };
    const Case cases[] = {
        {"Alt+F4",
         {{SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, WM_SYSKEYDOWN, VK_MENU, true},
          {SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, WM_SYSKEYDOWN, VK_F4, true},
          {SDL_KEYUP, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, WM_SYSKEYUP, VK_F4, true},
          {SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, WM_SYSKEYUP, VK_MENU, false}},
         true},
        {"right Alt+F4", {{SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_RALT, WM_SYSKEYDOWN, VK_F4, true}}, true},
        {"F4 alone",
         {{SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_NONE, WM_KEYDOWN, VK_F4, false},
          {SDL_KEYUP, SDL_SCANCODE_F4, SDLK_F4, KMOD_NONE, WM_KEYUP, VK_F4, false}},
         false},
        {"Alt+Esc",
         {{SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, WM_SYSKEYDOWN, VK_ESCAPE, true}},
         false},
        {"Esc alone",
         {{SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, WM_KEYDOWN, VK_ESCAPE, false}},
         false},
        {"F10", {{SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, WM_SYSKEYDOWN, VK_F10, false}}, false},
        {"Shift+F4", {{SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LSHIFT, WM_KEYDOWN, VK_F4, false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        for (const Key& k : c.keys) {
            SDL_Event e{};
            e.type = k.type;
            e.key.windowID = id;
            e.key.keysym.scancode = k.scancode;
            e.key.keysym.sym = k.sym;
            e.key.keysym.mod = k.mod;
            SDL_PushEvent(&e);
        }
        std::vector<MSG> keys;
        bool quit = false;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT)
                quit = true;
            if (m.message == WM_QUIT || m.message == WM_TIMER)
                continue;
            keys.push_back(m);
            EXPECT_TRUE(TranslateMessage(&m));
            DispatchMessageA(&m);
        }
        ASSERT_EQ(keys.size(), c.keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].message, c.keys[i].message) << "key message " << i;
            EXPECT_EQ(keys[i].wParam, c.keys[i].vk) << "key message " << i;
            EXPECT_EQ((keys[i].lParam >> 29) & 1, c.keys[i].altBit ? 1 : 0) << "Alt's context bit, message " << i;
        }
        EXPECT_EQ(quit, c.closes);
        auto commands = Of(WM_SYSCOMMAND);
        auto closes = Of(WM_CLOSE);
        if (c.closes) {
            // The default handling of the key makes the close command, whose
            // default handling is the close request.
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(SC_CLOSE));
            EXPECT_EQ(closes.size(), 1u);
        } else {
            EXPECT_TRUE(commands.empty());
            EXPECT_TRUE(closes.empty());
        }
    }
}

TEST_F(SdlLayer, MinimisingAndRestoringReportSizeAndActivation)
{
    HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240, "minimise");
    ASSERT_NE(w, nullptr);
    Uint32 id = SdlIdOf("minimise");
    ShowWindow(w, SW_SHOW);
    SettleQueue();
    received.clear();

    PushWindowEvent(id, SDL_WINDOWEVENT_MINIMIZED);
    DrainQueue();
    auto sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_EQ(sizes[0].lParam, 0);
    auto activations = Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(HIWORD(activations[0].wParam), 1) << "minimised";
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);

    received.clear();
    PushWindowEvent(id, SDL_WINDOWEVENT_RESTORED);
    DrainQueue();
    sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[0].lParam), 320);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 240);
    activations = Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].wParam, static_cast<WPARAM>(WA_ACTIVE));

    // Losing the focus without being minimised: inactive, not minimised.
    received.clear();
    PushWindowEvent(id, SDL_WINDOWEVENT_FOCUS_LOST);
    DrainQueue();
    activations = Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].wParam, static_cast<WPARAM>(WA_INACTIVE));
}

// GL 1.1 immediate mode: a white quad over a red clear, half the size.
void DrawWhiteQuadOverRed(int width, int height)
{
    glViewport(0, 0, width, height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
}

TEST_F(SdlLayer, PixelFormatAndContextFollowWgl)
{
    HWND w = Create(WS_OVERLAPPEDWINDOW, 64, 64);
    ASSERT_NE(w, nullptr);
    HDC dc = GetDC(w);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDC(w), dc) << "one private DC";

    // The window offers its own colour depth, no more.
    PIXELFORMATDESCRIPTOR deeper = kProgramFormat;
    deeper.cColorBits = 48;
    EXPECT_EQ(ChoosePixelFormat(dc, &deeper), 0) << "more colour than the window";
    int format = ChoosePixelFormat(dc, &kProgramFormat);
    ASSERT_NE(format, 0);
    EXPECT_FALSE(wglCreateContext(dc)) << "no context before the pixel format is set";
    EXPECT_FALSE(SetPixelFormat(dc, format + 1, &kProgramFormat));
    ASSERT_TRUE(SetPixelFormat(dc, format, &kProgramFormat));

    HGLRC rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr) << "a new context is not current";
    requestedSwapIntervals.clear();
    ASSERT_TRUE(wglMakeCurrent(dc, rc)) << "also where the driver offers no swap control";
    EXPECT_EQ(requestedSwapIntervals, std::vector<int>{1}) << "swaps wait for the vertical retrace";

    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    DrawWhiteQuadOverRed(64, 64);
    unsigned char centre[4] = {}, corner[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 0);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_TRUE(SwapBuffers(dc));

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_FALSE(SwapBuffers(dc)) << "nothing current to swap";
    EXPECT_TRUE(wglDeleteContext(rc));
    EXPECT_FALSE(wglDeleteContext(rc));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
}

// The pace on displays this machine does not have. Xvfb has no retrace and
// llvmpipe no swap control, so the display's rate and the driver's answer
// are made up: the swaps still come back at once, as where a driver setting
// overrides the interval. What can be seen is the interval the layer asks
// for, and that no swap gets ahead of 60 a second: from the first swap
// where the deadlines rule from the start, from the end of the retrace
// check's run where the interval was taken and had to be found out.
TEST_F(SdlLayer, SwapsKeepSixtyFramesASecondAtAnyRefreshRate)
{
    struct Case {
        int hz;
        bool swapControl;
        int interval;  // asked for last
        bool trustedFirst;
    } cases[] = {{60, true, 1, true},   {120, true, 2, true}, {180, true, 3, true},
                 {144, true, 1, false}, {75, true, 1, false}, {120, false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz" + (c.swapControl ? "" : ", no swap control"));
        madeUpRefreshHz = c.hz;
        swapControlTaken = c.swapControl;
        auto [w, dc, rc] = MakeGlWindow("pace");
        ASSERT_NE(rc, nullptr);
        requestedSwapIntervals.clear();
        std::vector<double> swaps;
        for (int i = 0; i < 90; ++i) {
            DrawWhiteQuadOverRed(32, 32);
            ASSERT_TRUE(SwapBuffers(dc));
            swaps.push_back(double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency()));
        }
        ASSERT_FALSE(requestedSwapIntervals.empty());
        EXPECT_EQ(requestedSwapIntervals.back(), c.interval);
        // The times are those the swaps returned: the first of a schedule
        // may have taken longer than those after it (20 ms more under the
        // sanitizers), so two frames are allowed; a pace any faster than 60
        // a second, or none, gets ahead by far more within these frames.
        size_t from = c.trustedFirst ? telvo::pace::FramePacer::kRetraceCheckFrames : 0;
        double ahead = 0;
        for (size_t i = from + 1; i < swaps.size(); ++i)
            ahead = std::max(ahead, double(i - from) / 60 - (swaps[i] - swaps[from]));
        EXPECT_LE(ahead, 2 / 60.0) << "a swap came " << ahead * 1000 << " ms ahead of 60 a second";
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(rc);
        DestroyWindow(w);
    }
    madeUpRefreshHz = 0;
    swapControlTaken = false;
}

std::optional<std::pair<Display*, ::Window>> XWindowOf(SDL_Window* sdl)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return std::make_pair(info.info.x11.display, info.info.x11.window);
}

// The mode the show asks for: 640 x 480 at 16 bits.
DEVMODEA ShowMode()
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 16;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return mode;
}

// Whether the X window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
bool HasFullScreenState(SDL_Window* sdl)
{
    auto x = XWindowOf(sdl);
    if (!x)
        return false;
    auto [dpy, window] = *x;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    bool found = false;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        found = format == 32 && std::find(atoms, atoms + count, fullScreen) != atoms + count;
        XFree(data);
    }
    return found;
}

// The X window's place on the root window and its size, as the server has
// them.
std::array<int, 4> XPlace(SDL_Window* sdl)
{
    auto x = XWindowOf(sdl);
    if (!x)
        return {-1, -1, -1, -1};
    auto [dpy, window] = *x;
    XSync(dpy, False);
    XWindowAttributes attrs;
    ::Window child;
    int rootX = -1, rootY = -1;
    if (!XGetWindowAttributes(dpy, window, &attrs) ||
        !XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child))
        return {-1, -1, -1, -1};
    return {rootX, rootY, attrs.width, attrs.height};
}

// What the X server shows at (x, y) of the window the current context draws
// to, counted from its top left.
unsigned long ScreenPixel(int x, int y)
{
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return ~0ul;
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

// The driver's right after a swap: the back buffer holds anything at all.
// Its clear is the GL's own, not one the program made.
void ScrambleBackBuffer()
{
    auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    auto clear = reinterpret_cast<void (*)(GLbitfield)>(SDL_GL_GetProcAddress("glClear"));
    GLint drawing = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
    bind(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(1, 0, 1, 1);
    clear(GL_COLOR_BUFFER_BIT);
    bind(GL_DRAW_FRAMEBUFFER, drawing);
}

TEST_F(SdlLayer, TheLastFrameDrawnStaysOnScreenThroughSwapsThatDrawNothing)
{
    auto [w, dc, rc] = MakeGlWindow("presenting");
    ASSERT_NE(rc, nullptr);
    ShowWindow(w, SW_SHOW);
    SettleQueue();

    // The scrambles would show if a swap presented them: the GL's own
    // clear is no drawing of the program's.
    DrawWhiteQuadOverRed(64, 48);
    Uint32 start = SDL_GetTicks();
    ASSERT_TRUE(SwapBuffers(dc));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ScrambleBackBuffer();
        ASSERT_TRUE(SwapBuffers(dc));
    }
    // The swaps start 1/60 s apart, those with nothing to present as well.
    EXPECT_GE(SDL_GetTicks() - start, 66u) << "four swaps after the first took less than four frames";
    SDL_Delay(50);
    EXPECT_EQ(ScreenPixel(32, 24), 0xffffffu) << "the quad is still on the screen";
    EXPECT_EQ(ScreenPixel(2, 2), 0xff0000u) << "and the red around it";

    // A hook that takes the frames in place of the screen (the recorder's)
    // gets every swap, and learns whether its frame is a new one.
    struct Taken {
        bool drawn;
        unsigned char centre[4];
    };
    static std::vector<Taken> taken;
    taken.clear();
    telvo::sdl::LayerHooks hooks;
    hooks.present = [](bool drawn) {
        Taken t{drawn, {}};
        glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, t.centre);
        taken.push_back(t);
    };
    telvo::sdl::SetLayerHooks(hooks);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(dc));
    ScrambleBackBuffer();
    ASSERT_TRUE(SwapBuffers(dc));
    telvo::sdl::SetLayerHooks({});
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].drawn);
    EXPECT_FALSE(taken[1].drawn) << "the GL's own clear is no drawing of the program's";
    EXPECT_EQ(taken[0].centre[2], 255) << "the blue frame";
    SDL_Delay(50);
    EXPECT_EQ(ScreenPixel(32, 24), 0xffffffu) << "the hook took the frames, not the screen";

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(SdlLayer, EveryDrawingCallMarksTheFrameDrawn)
{
    auto [w, dc, rc] = MakeGlWindow("drawing calls");
    ASSERT_NE(rc, nullptr);
    // What the swap after each call learns, through the hook that takes the
    // frames.
    static bool drawn = false;
    telvo::sdl::LayerHooks hooks;
    hooks.present = [](bool d) { drawn = d; };
    telvo::sdl::SetLayerHooks(hooks);
    ASSERT_TRUE(SwapBuffers(dc));

    static const GLdouble dv[] = {0, 0, 1, 1};
    static const GLfloat fv[] = {0, 0, 1, 1};
    static const GLint iv[] = {0, 0, 1, 1};
    static const GLshort sv[] = {0, 0, 1, 1};
    static const GLubyte pixels[4 * 4 * 4] = {};
    static const GLuint indices[] = {0};
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    struct Case {
        const char* name;
        void (*draw)(GLuint list);
    };
    const Case cases[] = {
        {"glClear", [](GLuint) { glClear(GL_COLOR_BUFFER_BIT); }},
        {"glAccum", [](GLuint) { glAccum(GL_RETURN, 1.0f); }},
        {"glBegin",
         [](GLuint) {
             glBegin(GL_POINTS);
             glEnd();
         }},
        {"glDrawArrays", [](GLuint) { glDrawArrays(GL_POINTS, 0, 0); }},
        {"glDrawElements", [](GLuint) { glDrawElements(GL_POINTS, 0, GL_UNSIGNED_INT, indices); }},
        {"glDrawPixels", [](GLuint) { glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
        {"glCopyPixels", [](GLuint) { glCopyPixels(0, 0, 1, 1, GL_COLOR); }},
        {"glBitmap", [](GLuint) { glBitmap(1, 1, 0, 0, 0, 0, pixels); }},
        {"glRectd", [](GLuint) { glRectd(0, 0, 1, 1); }},
        {"glRectf", [](GLuint) { glRectf(0, 0, 1, 1); }},
        {"glRecti", [](GLuint) { glRecti(0, 0, 1, 1); }},
        {"glRects", [](GLuint) { glRects(0, 0, 1, 1); }},
        {"glRectdv", [](GLuint) { glRectdv(dv, dv + 2); }},
        {"glRectfv", [](GLuint) { glRectfv(fv, fv + 2); }},
        {"glRectiv", [](GLuint) { glRectiv(iv, iv + 2); }},
        {"glRectsv", [](GLuint) { glRectsv(sv, sv + 2); }},
        {"glEvalMesh1", [](GLuint) { glEvalMesh1(GL_POINT, 0, 0); }},
        {"glEvalMesh2", [](GLuint) { glEvalMesh2(GL_POINT, 0, 0, 0, 0); }},
        {"glCallList", [](GLuint l) { glCallList(l); }},
        {"glCallLists", [](GLuint l) { glCallLists(1, GL_UNSIGNED_INT, &l); }},
    };
    for (const Case& c : cases) {
        c.draw(list);
        ASSERT_TRUE(SwapBuffers(dc));
        EXPECT_TRUE(drawn) << c.name;
        ASSERT_TRUE(SwapBuffers(dc));
        EXPECT_FALSE(drawn) << "the swap after " << c.name;
    }
    glViewport(0, 0, 64, 48);
    glFinish();
    ASSERT_TRUE(SwapBuffers(dc));
    EXPECT_FALSE(drawn) << "a call that draws nothing";
    telvo::sdl::SetLayerHooks({});

    glDeleteLists(list, 1);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(SdlLayer, DroppedDrawingLeavesThePictureButNotTheStateBehind)
{
    auto [w, dc, rc] = MakeGlWindow("dropped drawing");
    ASSERT_NE(rc, nullptr);
    auto pixel = [](int x, int y) {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return (unsigned(rgba[0]) << 16) | (unsigned(rgba[1]) << 8) | rgba[2];
    };
    // Green around a white quad a little to the right of the middle.
    auto drawGreen = [] {
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(0.25f, 0, 0);
        glTexCoord2f(0.5f, 0.75f);
        glBegin(GL_QUADS);
        glTexCoord2f(0.125f, 0.25f);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0.5f, 0.5f, 0);
        glVertex3f(-0.5f, 0.5f, 0);
        glEnd();
    };
    DrawWhiteQuadOverRed(64, 48);
    ASSERT_EQ(pixel(32, 24), 0xffffffu);
    ASSERT_EQ(pixel(4, 24), 0xff0000u);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The swaps are taken by a hook, which learns whether a frame was drawn
    // and leaves the back buffer to be read.
    static bool drawn = false;
    telvo::sdl::LayerHooks hooks;
    hooks.present = [](bool d) { drawn = d; };
    telvo::sdl::SetLayerHooks(hooks);
    ASSERT_TRUE(SwapBuffers(dc));
    telvo::sdl::DropDrawing(true);
    drawGreen();
    glRectf(-1, -1, 1, 1);
    ASSERT_TRUE(SwapBuffers(dc));
    EXPECT_TRUE(drawn) << "dropped drawing is still drawing for the swaps";
    EXPECT_EQ(pixel(4, 24), 0xff0000u) << "the picture before is untouched: no clear";
    EXPECT_EQ(pixel(52, 24), 0xff0000u) << "and no quad";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "glEnd went with its glBegin";
    // What is not drawing went through: the matrix and the current
    // texture coordinate are those of a frame drawn.
    GLfloat matrix[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_FLOAT_EQ(matrix[12], 0.25f);
    GLfloat coords[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
    EXPECT_FLOAT_EQ(coords[0], 0.125f);
    EXPECT_FLOAT_EQ(coords[1], 0.25f);

    telvo::sdl::DropDrawing(false);
    drawGreen();
    EXPECT_EQ(pixel(4, 24), 0x00ff00u) << "drawn again: the clear";
    EXPECT_EQ(pixel(52, 24), 0xffffffu) << "and the quad";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    telvo::sdl::SetLayerHooks({});

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(SdlLayer, DisplayModeChangesOnlyToOfferedModes)
{
    // The Xvfb screen offers 640x480 at 24 bits only.
    struct Case {
        DWORD width, height, bits;
        LONG result;
    };
    const Case cases[] = {
        {640, 480, 16, DISP_CHANGE_SUCCESSFUL}, {640, 480, 24, DISP_CHANGE_SUCCESSFUL},
        {640, 480, 8, DISP_CHANGE_BADMODE},     {800, 600, 16, DISP_CHANGE_BADMODE},
        {1024, 768, 16, DISP_CHANGE_BADMODE},
    };
    for (const Case& c : cases) {
        DEVMODEA mode{};
        mode.dmSize = sizeof(DEVMODEA);
        mode.dmPelsWidth = c.width;
        mode.dmPelsHeight = c.height;
        mode.dmBitsPerPel = c.bits;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), c.result)
            << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    }

    // After a change, a popup window is a full-screen window in that mode:
    // it maps with the window manager's full-screen state and covers the
    // screen.
    DEVMODEA mode = ShowMode();
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    HWND w = Create(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 640, 480, "full screen");
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOW);
    SDL_Window* sdl = SDL_GetWindowFromID(SdlIdOf("full screen"));
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(HasFullScreenState(sdl));
    EXPECT_EQ(XPlace(sdl), (std::array<int, 4>{0, 0, 640, 480}));
    auto sizes = Of(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(LOWORD(sizes.back().lParam), 640);
    EXPECT_EQ(HIWORD(sizes.back().lParam), 480);
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
}

// Before the window maps, the layer gives it the full-screen state in the
// property a window manager reads; SDL's own full-screen state is not used
// (it waits for a window manager's answer).
TEST_F(SdlLayer, FullScreenWindowMapsWithTheWindowManagersFullScreenState)
{
    DEVMODEA mode = ShowMode();
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    HWND w = Create(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 640, 480, "unmapped full screen");
    ASSERT_NE(w, nullptr);
    SDL_Window* sdl = SDL_GetWindowFromID(SdlIdOf("unmapped full screen"));
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(HasFullScreenState(sdl)) << "set before the window maps";
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(HasFullScreenState(sdl)) << "an unmapped window's state is its own to clear";

    // A window that is not a popup stays an ordinary one.
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    HWND framed = Create(WS_OVERLAPPEDWINDOW, 320, 240, "framed");
    ASSERT_NE(framed, nullptr);
    EXPECT_FALSE(HasFullScreenState(SDL_GetWindowFromID(SdlIdOf("framed"))));
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
}

TEST_F(SdlLayer, CursorFollowsTheDisplayCounter)
{
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "hidden while the counter is below 0";
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(SdlLayer, ClockCountsMilliseconds)
{
    DWORD t0 = timeGetTime();
    SDL_Delay(50);
    DWORD elapsed = timeGetTime() - t0;
    EXPECT_GE(elapsed, 49u);
    EXPECT_LT(elapsed, 1000u);

    // A clock of the program's own takes its place, and timeGetTime wraps
    // at 2^32 ms as Windows' does.
    ManualClock clock((uint64_t(1) << 32) - 2);
    EXPECT_EQ(timeGetTime(), 0xfffffffeu);
    clock.Advance(7);
    EXPECT_EQ(timeGetTime(), 5u);
}

TEST_F(SdlLayer, BoxWithoutAnyDisplayGoesToStderrWithTheDefaultAnswer)
{
    // With zenity installed, SDL "shows" a box with no display and answers
    // No; the layer must not ask it.
    std::string display = std::getenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const char* noDisplay : {static_cast<const char*>(nullptr), ":4711"}) {
        SCOPED_TRACE(noDisplay ? noDisplay : "DISPLAY unset");
        if (noDisplay)
            setenv("DISPLAY", noDisplay, 1);
        else
            unsetenv("DISPLAY");
        testing::internal::CaptureStderr();
        int yesNo = MessageBoxA(nullptr, "Use Windowed Mode Instead?", "Vadu GL", MB_YESNO | MB_ICONEXCLAMATION);
        int ok = MessageBoxA(nullptr, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
        std::string err = testing::internal::GetCapturedStderr();
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_EQ(yesNo, IDYES);
        EXPECT_EQ(ok, IDOK);
        EXPECT_NE(err.find("Vadu GL: Use Windowed Mode Instead?"), std::string::npos) << err;
        EXPECT_NE(err.find("ERROR: Program Will Now Close."), std::string::npos) << err;
    }
}

TEST_F(SdlLayer, TerminationSignalBecomesACloseRequest)
{
    telvo::sdl::StartRuntime();
    closeQuits = true;
    HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240, "signalled");
    ASSERT_NE(w, nullptr);
    DrainQueue();
    received.clear();
    std::raise(SIGTERM);
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        quit |= m.message == WM_QUIT;
    auto closes = Of(WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].hwnd, w);
    EXPECT_TRUE(quit);
}

}  // namespace
