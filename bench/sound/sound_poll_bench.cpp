// sound_poll_bench FILE [SECONDS]: plays FILE through the kit on SDL2 audio
// on the program's schedule (a poll, then 260 ms from the end of that poll
// to the next) and reports how long each call kept the caller waiting.
// SECONDS defaults to the file's playing time and a second more. Without a
// sound card run it with SDL_AUDIODRIVER=dummy, which plays in real time
// into nothing.
#include "platform.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename F>
double Time(F f)
{
    auto start = Clock::now();
    f();
    return Milliseconds(Clock::now() - start);
}

// The file's playing time by libmpg123's own count of its samples.
double PlayingSeconds(const char* path)
{
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    double seconds = 0;
    if (mh && mpg123_open(mh, path) == MPG123_OK && mpg123_scan(mh) == MPG123_OK) {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(mh, &rate, &channels, &encoding);
        off_t samples = mpg123_length(mh);
        if (rate > 0 && samples > 0)
            seconds = double(samples) / double(rate);
    }
    if (mh) {
        mpg123_close(mh);
        mpg123_delete(mh);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: sound_poll_bench FILE [SECONDS]\n");
        return 1;
    }
    double limit = argc == 3 ? std::atof(argv[2]) : PlayingSeconds(argv[1]) + 1.0;
    SSND_Init(1);
    SSND_GetCaps();
    double prepare = Time([&] { SSND_PrepareMPG(argv[1], 0, 0, 60000, 0); });
    double play = Time([] { SSND_PlayMPG(); });
    std::vector<double> polls;
    auto start = Clock::now();
    while (Milliseconds(Clock::now() - start) < limit * 1000.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(260));
        polls.push_back(Time([] { SSND_Poll(); }));
    }
    double free = Time([] { SSND_FreeMPG(); });
    SSND_Uninit();

    std::vector<double> sorted = polls;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[std::size_t(q * double(sorted.size() - 1))]; };
    std::printf("SSND_PrepareMPG %.2f ms, SSND_PlayMPG %.2f ms, SSND_FreeMPG %.2f ms\n", prepare, play, free);
    std::printf("%zu polls: median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, longest %.2f ms\n", polls.size(), at(0.5),
                at(0.9), at(0.99), sorted.empty() ? 0.0 : sorted.back());
    return 0;
}
