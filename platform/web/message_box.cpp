// Modal message boxes as dialogs in the page (the dialog itself is the
// page's, see shell.html): caption, text, icon and buttons as asked. The
// call returns only once the user has answered; until then it runs the
// box's own message loop, which keeps the window's timers going, and
// yields to the browser between its rounds.
#include "ansi_text.h"
#include "web_layer.h"

#include <emscripten.h>
#include <string>

extern "C" {
void telvo_page_open_box(const char* text, const char* caption, int yesNo, int icon);
int telvo_page_box_answer(void);
}

namespace telvo::web {
namespace {

constexpr int kLoopMs = 10;

// The icon as the page draws it: 0 none, 1 stop, 2 exclamation, 3 information.
int IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return 1;
    case MB_ICONEXCLAMATION: return 2;
    case MB_ICONINFORMATION: return 3;
    default: return 0;
    }
}

}  // namespace
}  // namespace telvo::web

using namespace telvo::web;
namespace winapi = telvo::winapi;

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    std::string text = winapi::AnsiToUtf8(lpText);
    std::string caption = winapi::AnsiToUtf8(lpCaption ? lpCaption : "Error");
    bool yesNo = (uType & MB_TYPEMASK) == MB_YESNO;
    telvo_page_open_box(text.c_str(), caption.c_str(), yesNo ? 1 : 0, IconOf(uType));
    int answer;
    while ((answer = telvo_page_box_answer()) == 0) {
        PumpPageEvents();
        while (winapi::DispatchDueTimer())
            TakeAudioReports();
        emscripten_sleep(kLoopMs);
    }
    if (yesNo)
        return answer == IDYES ? IDYES : IDNO;
    return IDOK;
}
