// How the Windows message queue hands out what it holds, written once for
// every backend that stands in for Windows (platform/sdl, platform/web):
// posted and input messages first, in order; then the quit message once
// nothing else is posted; then the window timers that are due, earliest
// first, each taken message starting its timer's next period.
#ifndef TELVO_WINAPI_MESSAGE_RULES_H
#define TELVO_WINAPI_MESSAGE_RULES_H

#include "platform.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace telvo::winapi {

struct Timer {
    UINT_PTR id = 0;
    UINT periodMs = 0;
    uint64_t dueMs = 0;
    TIMERPROC proc = nullptr;
};

// The thread's posted messages and its quit message.
struct PostedMessages {
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
};

// Whether a message passes PeekMessageA's filter (0, 0: every message).
bool InRange(UINT message, UINT min, UINT max);

void Post(PostedMessages& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time);
void PurgeMessagesOf(PostedMessages& q, HWND hwnd);

// The next posted message, or the quit message, that passes the filters.
bool TakePosted(PostedMessages& q, MSG* out, HWND hwnd, UINT min, UINT max, bool remove, DWORD time);

// The due timer of `timers` that is earliest, if it is earlier than `best`.
Timer* EarlierDue(std::vector<Timer>& timers, uint64_t now, Timer* best);
// The timer's message for its window; taking it starts the next period, so
// at most one message per timer is ever waiting.
MSG TakeTimerMessage(HWND owner, Timer& t, uint64_t now, bool remove);

// SetTimerA's effect on a window's timers: a new timer or a known one set
// again, its period within Windows' limits. Returns the identifier.
UINT_PTR ArmTimer(std::vector<Timer>& timers, UINT_PTR id, UINT elapse, TIMERPROC proc, uint64_t now);
// Whether one of the timers holds this procedure under this identifier:
// only such a procedure is ever called for a timer message.
bool HoldsTimerProc(const std::vector<Timer>& timers, TIMERPROC proc, UINT_PTR id);

// TranslateMessage: no character messages are made (the program reads key
// codes only); true for the key messages.
bool IsKeyMessage(const MSG* msg);

}  // namespace telvo::winapi

#endif
