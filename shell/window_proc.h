// The display window's procedure and the input state it keeps.
#ifndef TELVO_WINDOW_PROC_H
#define TELVO_WINDOW_PROC_H

#include "platform.h"

// 1 while the key with that virtual-key code is down.
extern unsigned char keys[256];
// 1 while the window is not minimised; frames are drawn only then.
extern unsigned char active;

LRESULT CALLBACK DisplayWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
