// Display-mode changes in a page: the page cannot switch the screen's mode,
// but it can ask the browser for full screen. A mode change is that
// request, and it counts as made only once the browser has granted it; the
// program's picture is then scaled to the screen's height with its aspect
// kept, as a 640 x 480 mode shows it on a wider screen. Restoring gives
// full screen back.
#include "web_layer.h"

extern "C" {
int telvo_page_enter_fullscreen(void);
void telvo_page_leave_fullscreen(void);
}

using namespace telvo::web;

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags)
{
    PageState& s = Page();
    if (!lpDevMode) {
        if (s.fullscreen)
            telvo_page_leave_fullscreen();
        s.fullscreen = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (lpDevMode->dmSize < offsetof(DEVMODEA, dmDisplayFrequency))
        return DISP_CHANGE_BADMODE;
    if ((lpDevMode->dmFields & DM_PELSWIDTH) && lpDevMode->dmPelsWidth == 0)
        return DISP_CHANGE_BADMODE;
    if ((lpDevMode->dmFields & DM_PELSHEIGHT) && lpDevMode->dmPelsHeight == 0)
        return DISP_CHANGE_BADMODE;
    if (dwFlags & telvo::winapi::kCdsTest)
        return DISP_CHANGE_SUCCESSFUL;
    if (s.fullscreen)
        return DISP_CHANGE_SUCCESSFUL;
    if (!telvo_page_enter_fullscreen())
        return DISP_CHANGE_FAILED;
    s.fullscreen = true;
    return DISP_CHANGE_SUCCESSFUL;
}
