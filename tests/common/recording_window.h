// A window procedure that notes what it is told, for the tests of the
// Windows calls: over a scripted native side (tests/winapi) and over SDL on
// a real X server (tests/real/sdl_layer_test.cpp).
#ifndef TELVO_TESTS_COMMON_RECORDING_WINDOW_H
#define TELVO_TESTS_COMMON_RECORDING_WINDOW_H

#include "platform.h"

#include <functional>
#include <vector>

namespace testwindow {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What RecordingProc was told, in order, and how it answers.
inline std::vector<Received> received;
inline bool refuseScreenSaver = false;             // swallows the screen-saver and monitor commands
inline bool closeQuits = false;                    // handles WM_CLOSE like the program: quits, keeps the window
inline std::function<void(HWND, UINT)> onMessage;  // runs inside the procedure

inline void Reset()
{
    received.clear();
    refuseScreenSaver = false;
    closeQuits = false;
    onMessage = nullptr;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back({hwnd, message, wParam, lParam});
    if (onMessage)
        onMessage(hwnd, message);
    if (message == WM_SYSCOMMAND && refuseScreenSaver && (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER))
        return 0;
    if (message == WM_CLOSE && closeQuits) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window class of RecordingProc's, as the program registers its own.
inline ATOM RegisterRecordingClass(const char* name)
{
    WNDCLASSA cls{};
    cls.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    cls.lpfnWndProc = RecordingProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = name;
    return RegisterClassA(&cls);
}

// The messages of one kind the procedure was told.
inline std::vector<Received> Of(UINT message)
{
    std::vector<Received> r;
    for (const Received& m : received)
        if (m.message == message)
            r.push_back(m);
    return r;
}

// The system commands, in order.
inline std::vector<WPARAM> SysCommands()
{
    std::vector<WPARAM> r;
    for (const Received& m : Of(WM_SYSCOMMAND))
        r.push_back(m.wParam);
    return r;
}

// The pixel format the program asks for: double-buffered RGBA, 16 bits of
// colour and 16 of depth.
inline PIXELFORMATDESCRIPTOR ProgramFormat()
{
    PIXELFORMATDESCRIPTOR p{};
    p.nSize = sizeof(p);
    p.nVersion = 1;
    p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    p.iPixelType = PFD_TYPE_RGBA;
    p.cColorBits = 16;
    p.cDepthBits = 16;
    p.iLayerType = PFD_MAIN_PLANE;
    return p;
}

// A window with the program's pixel format and a rendering context
// current on its DC, as the program sets them up.
struct GlWindow {
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HGLRC rc = nullptr;  // null when any step failed
};

inline GlWindow WithCurrentContext(HWND hwnd)
{
    GlWindow g;
    g.hwnd = hwnd;
    g.dc = hwnd ? GetDC(hwnd) : nullptr;
    PIXELFORMATDESCRIPTOR p = ProgramFormat();
    if (!g.dc || !SetPixelFormat(g.dc, ChoosePixelFormat(g.dc, &p), &p))
        return g;
    g.rc = wglCreateContext(g.dc);
    if (g.rc && !wglMakeCurrent(g.dc, g.rc)) {
        wglDeleteContext(g.rc);
        g.rc = nullptr;
    }
    return g;
}

}  // namespace testwindow

#endif
