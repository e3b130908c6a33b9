// The one-time start-up of the show and the soundtrack's poll timer.
#ifndef TELVO_START_SCENE_H
#define TELVO_START_SCENE_H

#include "platform.h"

#define POLL_TIMER_ID 1

// Period of the sound poll timer: each poll hands the device at least
// 55000 bytes, which outlasts 260 ms even at 48 kHz stereo.
extern const UINT pollPeriodMs;

int StartScene(void);

#endif
