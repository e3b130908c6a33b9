#include "window_proc.h"

#include "display.h"
#include "start_scene.h"

unsigned char keys[256];
unsigned char active = 1;

LRESULT CALLBACK DisplayWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        ResizeViewport(LOWORD(lParam), HIWORD(lParam));
        return 0;

    case WM_ACTIVATE:
        // The high word is the minimised state; activation alone does not
        // stop the drawing.
        active = HIWORD(wParam) == 0 ? 1 : 0;
        return 0;

    case WM_CLOSE:
        // The window lives on until the display is closed after the loop.
        PostQuitMessage(0);
        return 0;

    case WM_KEYDOWN:
        if (wParam < sizeof(keys))
            keys[wParam] = 1;
        return 0;

    case WM_KEYUP:
        if (wParam < sizeof(keys))
            keys[wParam] = 0;
        return 0;

    case WM_SYSCOMMAND:
        // Refused whole: the screen saver does not start and the monitor is
        // not powered down while the show runs.
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            return 0;
        return DefWindowProcA(hWnd, message, wParam, lParam);

    case WM_TIMER:
        // Re-armed from now, so polls are a full period apart however long
        // the poll itself took.
        SSND_Poll();
        SetTimer(hWnd, POLL_TIMER_ID, pollPeriodMs, NULL);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}
