// The display window, its device context and its OpenGL rendering context.
#ifndef TELVO_DISPLAY_H
#define TELVO_DISPLAY_H

#include "platform.h"

extern HWND windowHandle;
extern HDC deviceContext;
extern HGLRC renderingContext;
// Set while the display runs in a changed mode; the close restores it.
extern unsigned char fullscreen;

int OpenDisplayWindow(const char* title, int width, int height, int bits, unsigned char fullscreenRequested);
void CloseDisplayWindow(void);
void ResizeViewport(int width, int height);

#endif
