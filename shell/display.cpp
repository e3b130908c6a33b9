/*
 * Opens the show's window with an OpenGL context, in full screen or on the desktop, and takes both
 * down again. The handles are globals that also record how far opening got: once the window is
 * being created, a failed step goes through FailOpen, and CloseDisplayWindow releases just those
 * handles that are set. Opening runs from display mode to window, device context, pixel format,
 * rendering context and scene; closing restores the desktop first and then releases the handles in
 * reverse order.
 */
#include "display.h"

#include "start_scene.h"
#include "window_proc.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <string.h>

HWND windowHandle = NULL;
HDC deviceContext = NULL;
HGLRC renderingContext = NULL;
unsigned char fullscreen = 1;

static const char windowClassName[] = "OpenGL";

// The requested pixel format lasts for the whole run. The fields from the
// colour depth on are filled on the first open, from that call's depth.
static PIXELFORMATDESCRIPTOR requestedFormat = {
    sizeof(PIXELFORMATDESCRIPTOR),
    1,
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    PFD_TYPE_RGBA,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
static unsigned char requestedFormatFilled = 0;

static void FillRequestedFormat(int bits)
{
    requestedFormat.cColorBits = (BYTE)bits;
    requestedFormat.cRedBits = 0;
    requestedFormat.cRedShift = 0;
    requestedFormat.cGreenBits = 0;
    requestedFormat.cGreenShift = 0;
    requestedFormat.cBlueBits = 0;
    requestedFormat.cBlueShift = 0;
    requestedFormat.cAlphaBits = 0;
    requestedFormat.cAlphaShift = 0;
    requestedFormat.cAccumBits = 0;
    requestedFormat.cAccumRedBits = 0;
    requestedFormat.cAccumGreenBits = 0;
    requestedFormat.cAccumBlueBits = 0;
    requestedFormat.cAccumAlphaBits = 0;
    // The depth is a wish, not a demand: ChoosePixelFormat returns the closest format the device
    // has, which may differ.
    requestedFormat.cDepthBits = 16;
    requestedFormat.cStencilBits = 0;
    requestedFormat.cAuxBuffers = 0;
    requestedFormat.iLayerType = PFD_MAIN_PLANE;
    requestedFormat.bReserved = 0;
    requestedFormat.dwLayerMask = 0;
    requestedFormat.dwVisibleMask = 0;
    requestedFormat.dwDamageMask = 0;
    requestedFormatFilled = 1;
}

// Cleans up first, so that in full screen the box appears on the restored
// desktop with the cursor back.
static int FailOpen(const char* text)
{
    CloseDisplayWindow();
    MessageBoxA(NULL, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int OpenDisplayWindow(const char* title, int width, int height, int bits, unsigned char fullscreenRequested)
{
    // Stored globally because CloseDisplayWindow decides by it whether there is a display mode and
    // a cursor to restore.
    fullscreen = fullscreenRequested;
    HINSTANCE instance = GetModuleHandleA(NULL);

    WNDCLASSA windowClass;
    // CS_OWNDC gives the window a device context of its own for its whole life, so the one fetched
    // below can stay in use with the rendering context.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = DisplayWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(NULL, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = NULL;  // OpenGL draws the whole client area
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = windowClassName;
    if (!RegisterClassA(&windowClass)) {
        // Returns without FailOpen, as neither the display mode nor the cursor has been touched
        // and there is nothing to restore.
        MessageBoxA(NULL, "Failed To Register The Window Class.", "ERROR", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }

    DWORD exStyle;
    DWORD style;
    if (fullscreen) {
        DEVMODEA mode;
        memset(&mode, 0, sizeof(mode));
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = (DWORD)width;
        mode.dmPelsHeight = (DWORD)height;
        mode.dmBitsPerPel = (DWORD)bits;
        // Only the members named here count. The refresh rate is not among them, so the system
        // chooses it.
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        // Temporary: the user's stored settings are left alone.
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            if (MessageBoxA(NULL,
                            "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                            "Vadu GL", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
                // Clearing the global switches the styles chosen below to a normal window and also
                // keeps CloseDisplayWindow from restoring a mode that was never set.
                fullscreen = 0;
            } else {
                MessageBoxA(NULL, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
                return 0;
            }
        }
    }
    // Tested again, because the fallback above may have cleared it.
    if (fullscreen) {
        // ShowCursor keeps a count rather than a flag, so this call needs exactly one matching
        // ShowCursor(TRUE), which CloseDisplayWindow makes.
        ShowCursor(FALSE);
        exStyle = WS_EX_APPWINDOW;
        // OpenGL windows need both clip styles, here and in the windowed case, so that drawing
        // stays out of sibling and child windows.
        style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    } else {
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    }

    // Outer size as requested: in a window the client area is smaller.
    windowHandle = CreateWindowExA(exStyle, windowClassName, title, style, 0, 0, width, height, NULL, NULL,
                                   instance, NULL);
    if (!windowHandle)
        return FailOpen("Window Creation Error.");

    if (!requestedFormatFilled)
        FillRequestedFormat(bits);

    deviceContext = GetDC(windowHandle);
    if (!deviceContext)
        return FailOpen("Can't Create A GL Device Context.");

    int format = ChoosePixelFormat(deviceContext, &requestedFormat);
    if (!format)
        return FailOpen("Can't Find A Suitable PixelFormat.");
    // Has to come before wglCreateContext, which builds the context for the format set here. A
    // window's pixel format can be set only once, so another try would need a new window.
    if (!SetPixelFormat(deviceContext, format, &requestedFormat))
        return FailOpen("Can't Set The PixelFormat.");

    renderingContext = wglCreateContext(deviceContext);
    if (!renderingContext)
        return FailOpen("Can't Create A GL Rendering Context.");
    if (!wglMakeCurrent(deviceContext, renderingContext))
        return FailOpen("Can't Activate The GL Rendering Context.");

    ShowWindow(windowHandle, SW_SHOW);
    SetForegroundWindow(windowHandle);
    SetFocus(windowHandle);
    // After the show, so the first frame uses the requested size whatever
    // size reports came in while showing.
    ResizeViewport(width, height);

    // Comes last, when the context is current and the viewport and projection are set. A failure
    // here still takes down the whole window.
    if (!StartScene())
        return FailOpen("Initialization Failed.");
    return 1;
}

void CloseDisplayWindow(void)
{
    if (fullscreen) {
        // A null mode returns the display to the settings stored in the registry, undoing the
        // temporary change.
        ChangeDisplaySettingsA(NULL, 0);
        ShowCursor(TRUE);
    }

    if (renderingContext) {
        // The context is detached from the thread before it is deleted. A failure here or further
        // down is only reported, and the teardown goes on.
        if (!wglMakeCurrent(NULL, NULL))
            MessageBoxA(NULL, "Release Of DC And RC Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        if (!wglDeleteContext(renderingContext))
            MessageBoxA(NULL, "Release Rendering Context Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        renderingContext = NULL;
    }

    if (deviceContext) {
        // Needs the window handle, so it must run before the window is destroyed.
        if (!ReleaseDC(windowHandle, deviceContext))
            MessageBoxA(NULL, "Release Device Context Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        deviceContext = NULL;
    }

    if (windowHandle) {
        if (!DestroyWindow(windowHandle))
            MessageBoxA(NULL, "Could Not Release hWnd.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
        windowHandle = NULL;
    }
}

void ResizeViewport(int width, int height)
{
    // A size report that arrives while no context is current (from window
    // creation or destruction) changes nothing.
    if (!renderingContext)
        return;

    // A window can be shrunk to no height at all; 1 keeps the aspect ratio below from dividing by
    // zero.
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is the single-precision 0.1 widened on purpose.
    const float nearPlane = 0.1f;
    // The 45 degrees are the vertical angle and the width follows from the ratio: 640 x 480 gives
    // 1.333, so a wider window shows more at the sides instead of stretching the picture.
    gluPerspective(45.0, (double)width / (double)height, (double)nearPlane, 100.0);

    // Leaves the modelview matrix selected and reset, so that later transformations do not land in
    // the projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
