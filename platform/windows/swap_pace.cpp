// The program's buffer swaps at the show's pace of 60 frames a second
// (platform/pace/frame_pacer.h). Windows leaves the pace to the driver: a
// swap waits for the retrace, so a 144 Hz monitor would run the show 2.4
// times as fast as it was made to go. platform.h routes the program's
// SwapBuffers here. At 60 Hz (or 120, 180 Hz) the retrace alone gives the
// pace, with swap interval 1 (2, 3); elsewhere deadlines 1/60 s apart hold
// the swaps back. Every swap presents on Windows, so every one counts as a
// presented frame.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include "frame_pacer.h"
#include "layer_hooks.h"

namespace telvo::windows {
namespace {

using pace::FramePacer;
using Micros = FramePacer::Micros;
using SwapIntervalProc = BOOL(WINAPI*)(int);

Micros NowUs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    auto ticks = static_cast<uint64_t>(count.QuadPart);
    auto perSecond = static_cast<uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1'000'000 + ticks % perSecond * 1'000'000 / perSecond;
}

void SleepUntil(Micros at)
{
    for (Micros now = NowUs(); now < at; now = NowUs())
        Sleep(static_cast<DWORD>((at - now + 999) / 1000));
}

pace::SwapPace swapPace;

// The driver's swap interval, through the swap-control extension where the
// driver has it.
bool SetSwapInterval(int interval)
{
    // An extension's entry point, of its own type behind the generic one.
    auto swapInterval =
        reinterpret_cast<SwapIntervalProc>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    return swapInterval && swapInterval(interval);
}

}  // namespace
}  // namespace telvo::windows

extern "C" BOOL WINAPI PacedSwapBuffers(HDC hdc)
{
    using namespace telvo::windows;
    // 0 and 1 stand for the hardware's default rate, not known here.
    int refreshHz = GetDeviceCaps(hdc, VREFRESH);
    if (refreshHz <= 1)
        refreshHz = 0;
    using telvo::pace::SwapMode;
    SwapMode mode = Hooks().unpaced ? SwapMode::kUnpaced : SwapMode::kRetrace;
    FramePacer* pacer =
        swapPace.For(reinterpret_cast<uintptr_t>(wglGetCurrentContext()), 0, refreshHz, mode, SetSwapInterval);
    if (!pacer)
        return SwapBuffers(hdc);
    // Sleep() counts in the system timer's ticks, 15.6 ms by default.
    static const bool fineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fineTimer;
    SleepUntil(pacer->SwapAt(NowUs(), true));
    BOOL swapped = SwapBuffers(hdc);
    pacer->Swapped(NowUs(), true);
    return swapped;
}
