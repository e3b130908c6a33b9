// Modal message boxes through SDL. While a box is open SDL's own loop runs
// and this thread's window messages wait: timers resume when it is closed.
// Without any display at all the box goes to stderr and the default button
// is the answer.
#include "ansi_text.h"
#include "layer_hooks.h"
#include "sdl_window.h"
#include "x11_display_probe.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace telvo::sdl {
namespace {

Uint32 IconFlags(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

// The box belongs above the program's window: the one given, or else a
// visible full-screen window, which would otherwise cover a box centred on
// the whole screen.
SDL_Window* OwnerFor(HWND hWnd)
{
    if (Window* w = winapi::FindWindow(hWnd))
        return SdlWindowOf(*w);
    for (auto& [handle, w] : winapi::State().windows)
        if (w->visible && w->native->fullscreenMode)
            return SdlWindowOf(*w);
    return nullptr;
}

// Whether there is a display for a box at all. Asked of the environment and
// the X server, not of SDL: SDL's last resort, zenity, "shows" a box without
// any display and reports the answer No.
bool AnyDisplayForBox()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        return true;
    const char* x = std::getenv("DISPLAY");
    return x && *x && X11ServerAnswers();
}

}  // namespace
}  // namespace telvo::sdl

using namespace telvo::sdl;

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    if (const auto& sink = Hooks().messageBox)
        return sink(lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType);
    std::string text = telvo::winapi::AnsiToUtf8(lpText);
    std::string caption = telvo::winapi::AnsiToUtf8(lpCaption ? lpCaption : "Error");

    std::vector<SDL_MessageBoxButtonData> buttons;
    int defaultAnswer;
    if ((uType & MB_TYPEMASK) == MB_YESNO) {
        // Windows offers no escape from a Yes/No box; Esc answering No is the
        // one liberty taken, as closing the box must give some answer.
        buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"});
        buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"});
        defaultAnswer = IDYES;
    } else {
        buttons.push_back(
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"});
        defaultAnswer = IDOK;
    }

    SDL_MessageBoxData box{};
    box.flags = IconFlags(uType) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = OwnerFor(hWnd);
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(buttons.size());
    box.buttons = buttons.data();

    int pressed = -1;
    if (!AnyDisplayForBox() || SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return defaultAnswer;
    }
    // A box closed through the window manager gives no button: the escape
    // answer, as Windows gives for a box with a Cancel button.
    if (pressed < 0)
        return (uType & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    return pressed;
}
