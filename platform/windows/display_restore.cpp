// Puts the desktop's display mode back when the process ends with the mode
// still changed: when the sound kit ends the process from its box, or a
// run ends without going through the display close. Windows does this
// itself for a mode changed with CDS_FULLSCREEN; wine does not, so the
// program does it on its own way out, which Windows allows.
//
// Linked into the program as an object of its own: the recorder below is
// set up by the runtime's start-up, before WinMain.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>

namespace {

DEVMODEA startMode;
bool startModeKnown = false;

bool CurrentMode(DEVMODEA& mode)
{
    ZeroMemory(&mode, sizeof(mode));
    mode.dmSize = sizeof(mode);
    return EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) != FALSE;
}

void RestoreDisplayMode()
{
    DEVMODEA now;
    if (!startModeKnown || !CurrentMode(now))
        return;
    if (now.dmPelsWidth == startMode.dmPelsWidth && now.dmPelsHeight == startMode.dmPelsHeight &&
        now.dmBitsPerPel == startMode.dmBitsPerPel)
        return;
    // As the display close does: back to the mode of the user's settings.
    ChangeDisplaySettingsA(nullptr, 0);
}

struct ModeRecorder {
    ModeRecorder()
    {
        startModeKnown = CurrentMode(startMode);
        std::atexit(RestoreDisplayMode);
    }
} modeRecorder;

}  // namespace
