// Plays a soundtrack through the sound kit on SDL2 audio the way the
// program does, without a window: SSND_PlayMPG, the first poll FIRST_MS
// later, each further poll 260 ms after the previous one ended, and
// SSND_FreeMPG right after the last of POLLS polls.
//
//   kit_player FILE FIRST_MS POLLS
//
// Prints how long SSND_FreeMPG took, in milliseconds. A box the kit would
// show is printed on stderr, and the kit then ends the process.
#include "platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    std::fprintf(stderr, "box: %s|%s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kit_player FILE FIRST_MS POLLS\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    int polls = std::atoi(argv[3]);
    SSND_Init(1);
    SSND_GetCaps();
    SSND_PrepareMPG(argv[1], 0, 0, 60000, 0);
    SSND_PlayMPG();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    for (int i = 0; i < polls; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(260));
        SSND_Poll();
    }
    auto start = Clock::now();
    SSND_FreeMPG();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    SSND_Uninit();
    std::printf("free_ms=%.1f\n", ms);
    return 0;
}
