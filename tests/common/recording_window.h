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

// Sets the program's pixel format on the DC and makes a rendering context
// current on it, as the program does; null when any step fails.
inline HGLRC MakeCurrentContext(HDC dc)
{
    PIXELFORMATDESCRIPTOR p = ProgramFormat();
    if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &p), &p))
        return nullptr;
    HGLRC rc = wglCreateContext(dc);
    if (rc && !wglMakeCurrent(dc, rc)) {
        wglDeleteContext(rc);
        return nullptr;
    }
    return rc;
}

}  // namespace testwindow

#endif
