// The web backend's own state and parts (platform/winapi/backend.h): the
// one window is the page's canvas, its one rendering context the canvas's
// WebGL context. Everything runs on the page's main thread.
#ifndef TELVO_WEB_LAYER_H
#define TELVO_WEB_LAYER_H

#include "audio_reports.h"
#include "windowing.h"

namespace telvo::winapi {

struct NativeWindow {
    int width = 0;  // the canvas's drawing size: the client area
    int height = 0;
};

struct NativeContext {};

}  // namespace telvo::winapi

namespace telvo::web {

using winapi::Window;

struct PageState {
    bool fullscreen = false;  // the page holds full screen for the show
};

PageState& Page();

// Takes the page's events (keys, leaving full screen, hiding, closing) into
// the queue, and the sound device's reports to the kit.
void PumpPageEvents();

}  // namespace telvo::web

#endif
