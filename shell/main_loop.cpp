#include "display.h"
#include "platform.h"
#include "tiles.h"
#include "window_proc.h"

#include <string.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hInstance;
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;

    if (!OpenDisplayWindow("telvo", 640, 480, 16, 1))
        return 0;

    // The record keeps the last message taken: its wParam is the exit status,
    // also when the loop ends on Esc without a quit message.
    MSG msg;
    memset(&msg, 0, sizeof(msg));

    for (;;) {
        if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (active && !DrawFrame())
            break;
        // A frame drawn in the pass that finds Esc down is never shown.
        if (keys[VK_ESCAPE])
            break;
        SwapBuffers(deviceContext);
    }

    // The queued sound plays out while the last frame is still on screen;
    // the display mode comes back only after that.
    SSND_FreeMPG();
    SSND_Uninit();
    CloseDisplayWindow();
    return (int)msg.wParam;
}
