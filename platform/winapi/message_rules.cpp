/*
 * Works only on the queue and timer lists passed in, with the time as an argument, so it holds no
 * state and reads no clock. PeekMessageA tries TakePosted first, then chains EarlierDue over the
 * windows' timers and hands the winner to TakeTimerMessage. The timer pointer points into a
 * window's vector, so it must be used before ArmTimer can add to that vector.
 */
#include "message_rules.h"

#include <algorithm>

namespace telvo::winapi {
namespace {

constexpr UINT kMinTimerMs = 10;  // Windows' USER_TIMER_MINIMUM
constexpr UINT kMaxTimerMs = 0x7FFFFFFF;

}  // namespace

bool InRange(UINT message, UINT min, UINT max) { return (min == 0 && max == 0) || (message >= min && message <= max); }

void Post(PostedMessages& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time)
{
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    q.posted.push_back(m);
}

void PurgeMessagesOf(PostedMessages& q, HWND hwnd)
{
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                   q.posted.end());
}

bool TakePosted(PostedMessages& q, MSG* out, HWND hwnd, UINT min, UINT max, bool remove, DWORD time)
{
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if ((hwnd && it->hwnd != hwnd) || !InRange(it->message, min, max))
            continue;
        *out = *it;
        if (remove)
            q.posted.erase(it);
        return true;
    }
    // Tests the whole queue, not just the filtered part: a posted message the filter skipped still
    // holds the quit back.
    if (q.quitPending && q.posted.empty() && InRange(WM_QUIT, min, max)) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(static_cast<intptr_t>(q.quitCode));
        out->time = time;
        if (remove)
            q.quitPending = false;
        return true;
    }
    return false;
}

Timer* EarlierDue(std::vector<Timer>& timers, uint64_t now, Timer* best)
{
    // On equal due times the strict comparison keeps the timer found first.
    for (Timer& t : timers)
        if (t.dueMs <= now && (!best || t.dueMs < best->dueMs))
            best = &t;
    return best;
}

MSG TakeTimerMessage(HWND owner, Timer& t, uint64_t now, bool remove)
{
    MSG m{};
    m.hwnd = owner;
    m.message = WM_TIMER;
    m.wParam = t.id;
    m.lParam = reinterpret_cast<LPARAM>(t.proc);
    m.time = static_cast<DWORD>(now);
    // Counts from now, not from the old due time, so missed periods are dropped: due at 100 with
    // period 50, taken at 230, it is next due at 280.
    if (remove)
        t.dueMs = now + t.periodMs;
    return m;
}

UINT_PTR ArmTimer(std::vector<Timer>& timers, UINT_PTR id, UINT elapse, TIMERPROC proc, uint64_t now)
{
    // An elapse of 0 becomes 10 ms.
    UINT period = std::clamp(elapse, kMinTimerMs, kMaxTimerMs);
    uint64_t due = now + period;
    for (Timer& t : timers) {
        if (t.id == id) {
            t.periodMs = period;
            t.dueMs = due;
            t.proc = proc;
            return id ? id : 1;
        }
    }
    timers.push_back(Timer{id, period, due, proc});
    return id ? id : 1;
}

bool HoldsTimerProc(const std::vector<Timer>& timers, TIMERPROC proc, UINT_PTR id)
{
    // Both must match, so a message taken before its timer was set again with another procedure no
    // longer calls the old one.
    return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.proc == proc && t.id == id; });
}

bool IsKeyMessage(const MSG* msg)
{
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN ||
                   msg->message == WM_SYSKEYUP);
}

}  // namespace telvo::winapi
